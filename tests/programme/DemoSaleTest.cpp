// The sales-screen panels against the demo venue over real HTTPS: choosing a show's rank, capacity
// group and type hands the main window the type with the count of the box; the desk's products and
// the wallet's card buttons come from the demo's context.
#include "programme/sale/uFrameProducts.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "tests/core/SessionFixture.h"
#include "ui/Styles.h"
#include "ui/TQGrids.h"
#include "ui/uFrameButtonList.h"
#include "visitors/uDmCards.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include "ui/TQComponents.h"

namespace {

// The demo's show ids: days since 2020-01-01 times ten, plus the kind (1 to 3); kind 2 is seated.
int DemoSeatedShowToday()
{
    // For example, on 2020-01-11 daysTo gives 10, so the seated show's id is 10 * 10 + 2 = 102.
    return static_cast<int>(QDate(2020, 1, 1).daysTo(QDate::currentDate())) * 10 + 2;
}

// Builds one string per ticket-type row, in the frame's row order, from the title and the currency
// label joined by a space; the expected lists show the currency label carries the price as well,
// as in "€ 25,00".
QStringList Rows(const TFrameTicketTypes& frame)
{
    QStringList out;
    for (const TFrameTicketType* row : frame.TicketTypeRows())
        out << row->lblTitle->text() + " " + row->lblCurrency->text();
    return out;
}

// Matches the whole button text exactly and returns the first hit, or nullptr when no button has
// that text, so callers can assert on the result.
QToolButton* ButtonWithText(TFrameButtonList* list, const QString& text)
{
    for (QToolButton* b : list->Buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

class DemoSaleTest : public TSessionFixture
{
protected:
    // Clearing the current show and category ids keeps one test's choice from reaching the next; a
    // failed ASSERT here ends the test before its body runs.
    void SetUp() override
    {
        TSessionFixture::SetUp();
        TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
        uCommon::CurrentShowId = 0;
        uCommon::CurrentCategoryId = 0;
        ASSERT_EQ(LoginMember(), std::optional<bool>(true));
        host = std::make_unique<QWidget>();
        host->resize(760, 520);
        TStyles::SetStyleLookup(host.get(), QStringLiteral("_formBackgroundstyle"));
        host->setAttribute(Qt::WA_StyledBackground);
    }
    // The host goes first, taking the frames parented to it, while the session the fixture tears
    // down afterwards still exists.
    void TearDown() override
    {
        host.reset();
        TSessionFixture::TearDown();
    }

    // Waits up to 15 seconds for the answer; on a timeout the failed expectation records it and a
    // default-constructed result is returned.
    TServerResult LoadStatus(int showId)
    {
        std::optional<TServerResult> result;
        dm->ShowLoadStatus(showId, true, [&](const TServerResult& r) { result = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
        return result.value_or(TServerResult());
    }

    std::unique_ptr<QWidget> host;
};

TEST_F(DemoSaleTest, ChoosingShowRankGroupAndTypeAddsTheCountOfTheBox)
{
    // Parented to the host, so the frame is deleted with it in TearDown.
    auto* frame = new TFrameTicketTypes(host.get());
    frame->setGeometry(0, 0, 760, 520);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));

    const int show = DemoSeatedShowToday();
    uCommon::CurrentShowId = show;
    ASSERT_FALSE(LoadStatus(show).HasError());
    // The status must be loaded before Reset, InitCategoryMode and BindTicketTypes, as the rows
    // are bound from the show's loaded data.
    frame->Reset(true);
    frame->InitCategoryMode(true);
    frame->BindTicketTypes();
    // A short wait lets queued events run before the widgets are checked.
    QTest::qWait(30);

    EXPECT_FALSE(frame->btnRanks->isHidden());
    EXPECT_EQ(frame->btnRanks->text(), QString("Rang 1"));
    EXPECT_FALSE(frame->BtnCapacityGroup->isHidden());
    EXPECT_EQ(frame->CategoryMode(), TCategoryMode::TCatModeLeft);
    EXPECT_EQ(Rows(*frame), QStringList({"Volwassene € 25,00", "Kind t/m 12 jaar € 12,50", "Loge € 45,00",
                                         "Loge met champagne € 57,50", "Programmaboekje € 5,00"}));
    // Screenshots go next to the test executable; mkpath creates the folder when it is missing.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(host->grab().save(dir + QStringLiteral("/ticket-types-demo.png")));

    // The balcony is in rank 2.
    frame->btnRanksClick();
    ButtonWithText(frame->RankList(), "Rang 2")->click();
    frame->BtnCapacityGroupClick();
    QToolButton* balcony = ButtonWithText(frame->CapacityGroupList(), "Balkon");
    ASSERT_NE(balcony, nullptr);
    balcony->click();
    EXPECT_EQ(dm->HotCapacityGroupId, 5);
    EXPECT_EQ(Rows(*frame), QStringList({"Volwassene € 20,00", "Kind t/m 12 jaar € 7,50", "Programmaboekje € 5,00"}));

    // The box count set here is what spUserAmount holds when the add fires, so the callback
    // records 4 and btnCount reads "# 4".
    frame->SetAmountTickets(4);
    struct TAdded
    {
        int TicketTypeId, RankId, CapacityGroupId, Count;
        Currency SalePrice;
    };
    std::optional<TAdded> added;
    // Reads the current record of TableTicketTypes at the moment of the add, which is the row
    // whose button was clicked: row 0 is type 101 at 20,00, that is FromCents(2000).
    frame->OnAddTicketType = [&] {
        const TRecordView t = dm->TableTicketTypes->Current();
        added = TAdded{t.AsInteger("TicketTypeId"), t.AsInteger("RankId"), t.AsInteger("CapacityGroupId"),
                       frame->spUserAmount->value(), t.AsCurrency("SalePrice")};
    };
    QTest::mouseClick(frame->TicketTypeRows()[0]->btnAddTicketTypes, Qt::LeftButton);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->TicketTypeId, 101);
    EXPECT_EQ(added->RankId, 2);
    EXPECT_EQ(added->CapacityGroupId, 5);
    EXPECT_EQ(added->Count, 4);
    EXPECT_EQ(added->SalePrice, Currency::FromCents(2000));
    EXPECT_EQ(frame->btnCount->text(), QString("# 4"));
    // As the answer of the add would: the order holds the tickets, the panel counts them.
    dm->TableOrderDetails->Open();
    dm->TableOrderDetails->AppendRecord({{"OrderItemId", 90001}, {"ShowId", show}, {"RankId", 2}, {"TicketTypeId", 101},
                                         {"Count", 4}, {"IsProduct", false}});
    frame->BindTicketTypes();
    QTest::qWait(30);
    EXPECT_EQ(frame->TicketTypeRows()[0]->lblCount->text(), QString("4"));
    EXPECT_TRUE(frame->TicketTypeRows()[0]->btnAddTicketTypes->isChecked());
    EXPECT_TRUE(host->grab().save(dir + QStringLiteral("/ticket-types-demo-balcony.png")));
}

TEST_F(DemoSaleTest, ProductsAreShowsOfTheirOwnAndTheWalletOffersBothCards)
{
    // The card buttons depend on TdmCards, so the test waits up to 10 seconds for its
    // available-card table to become active before checking them.
    ASSERT_TRUE(RunPreLoad().has_value());
    TdmCards cards;
    auto* products = new TFrameProducts(host.get());
    products->setGeometry(0, 0, 760, 520);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    products->Start();
    products->Init();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards.TableAvailableCardTypes->Active(); }, 10000));
    QTest::qWait(30);
    EXPECT_FALSE(products->btnWalletAsWalletCard->isHidden());
    EXPECT_FALSE(products->btnWalletAsUnitCard->isHidden());
    // The demo venue has every card kind switched on.
    EXPECT_FALSE(products->btnDutchCinema->isHidden());
    EXPECT_FALSE(products->btnMuseumCard->isHidden());
    // Header, three products and the shows of the cinema voucher and the museum card; the gift voucher
    // and the strip card are wallet products.
    ASSERT_EQ(products->GridProducts->RowCount(), 6);

    // With the filter "koffie" the grid keeps 2 rows, the header and one match; clicking row 1
    // selects that match and fires OnSelectProduct once.
    int selected = 0;
    products->OnSelectProduct = [&] { ++selected; };
    products->tbFilterProducts->setText("koffie");
    ASSERT_EQ(products->GridProducts->RowCount(), 2);
    products->GridProductsCellClick(1, 1);
    ASSERT_EQ(selected, 1);
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(host->grab().save(dir + QStringLiteral("/products-demo.png")));

    // The product's show offers its products as ticket types, without ranks or groups.
    delete products;
    auto* frame = new TFrameTicketTypes(host.get());
    frame->setGeometry(0, 0, 760, 520);
    frame->show();
    // uCommon::CurrentShowId is the show the test relies on the product selection having set.
    ASSERT_FALSE(LoadStatus(uCommon::CurrentShowId).HasError());
    frame->Reset(true);
    // Without category mode the rank and capacity-group buttons stay hidden and the product's
    // items are listed as ticket types.
    frame->InitCategoryMode(false);
    frame->BindTicketTypes();
    EXPECT_TRUE(frame->btnRanks->isHidden());
    EXPECT_TRUE(frame->BtnCapacityGroup->isHidden());
    EXPECT_EQ(Rows(*frame), QStringList({"Koffie € 2,80", "Thee € 2,60", "Koffie groot € 3,40"}));
}
