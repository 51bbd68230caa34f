// The products panel: the word filter that never lists products of a wallet type, choosing a
// product, and the card buttons decided from the venue and the card types of the cards module; the
// promo-code frame.
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/TlsTrust.h"
#include "programme/sale/uFrameProducts.h"
#include "programme/sale/uFramePromocodes.h"
#include "tests/fakes/FakeBackend.h"
#include "tests/programme/SaleFixture.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"
#include "visitors/uDmCards.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

// Four products have walletTypeId 0 and one has 3, so at most the four can ever be listed; the
// apostrophe in the last title tests how the filter quotes text.
const char* const kProducts = R"([
  {"id":11,"title":"Koffie groot","walletTypeId":0},
  {"id":12,"title":"Koffie klein","walletTypeId":0},
  {"id":13,"title":"Thee groot","walletTypeId":0},
  {"id":14,"title":"Cadeaubon koffie groot","walletTypeId":3},
  {"id":15,"title":"Kinder's menu","walletTypeId":0}])";

QStringList Listed(const TFrameProducts& frame)
{
    QStringList out;
    // Row 0 holds the header, so products start at row 1. Column 1 holds the title, and the sort
    // makes the check independent of grid order.
    for (int row = 1; row < frame.GridProducts->RowCount(); ++row)
        out << frame.GridProducts->Cells(1, row);
    out.sort();
    return out;
}

} // namespace

// Adds the cards module and a products frame on the sale fixture's host; the frame is sized before
// the host is shown.
class ProductsTest : public TSaleFixture
{
protected:
    void SetUp() override
    {
        TSaleFixture::SetUp();
        cards = std::make_unique<TdmCards>();
        frame = new TFrameProducts(host.get());
        frame->setGeometry(0, 0, 700, 400);
    }
    void TearDown() override
    {
        cards.reset();
        TSaleFixture::TearDown();
    }

    std::unique_ptr<TdmCards> cards;
    TFrameProducts* frame = nullptr;
};

TEST_F(ProductsTest, TheWordFilterNeedsEveryWordAndNeverListsWalletProducts)
{
    Fill(dm->TableProducts, kProducts);
    ShowHost();
    frame->Start();
    EXPECT_EQ(Listed(*frame), QStringList({"Kinder's menu", "Koffie groot", "Koffie klein", "Thee groot"}));
    // Column 0 is kept at width 0 so it does not show; column 1 carries the header "Product".
    EXPECT_EQ(frame->GridProducts->ColumnWidth(0), 0);
    EXPECT_EQ(frame->GridProducts->Cells(1, 0), QString("Product"));

    struct Case
    {
        const char* text;
        QStringList listed;
    };
    // Every word must occur in the title, matched without case; runs of spaces only separate
    // words. % and _ match only themselves, not as wildcards. "koffie thee" needs both words in
    // one title, so nothing matches, and blank text lists all four.
    const Case cases[] = {
        {"  koffie   groot ", {"Koffie groot"}},
        {"GROOT", {"Koffie groot", "Thee groot"}},
        {"kinder's", {"Kinder's menu"}},
        {"%", {}},
        {"k_ffie", {}},
        {"koffie thee", {}},
        {"   ", {"Kinder's menu", "Koffie groot", "Koffie klein", "Thee groot"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        frame->tbFilterProducts->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(Listed(*frame), c.listed);
    }
    frame->tbFilterProducts->setText("kinder's");
    // Each word becomes a LIKE term anded with the wallet condition, and the single quote is
    // doubled: kinder's becomes '%kinder''s%'.
    EXPECT_EQ(frame->TableProductsShadow->FilterText(),
              QString("(WalletTypeId = 0) and (Title LIKE '%kinder''s%')"));

    // The filter survives a new copy of the products.
    frame->Start();
    EXPECT_EQ(Listed(*frame), QStringList({"Kinder's menu"}));

    // Escape in the box empties it and brings back all four products, as the clear button does
    // below.
    QTest::keyClick(frame->tbFilterProducts, Qt::Key_Escape);
    EXPECT_TRUE(frame->tbFilterProducts->text().isEmpty());
    EXPECT_EQ(Listed(*frame), QStringList({"Kinder's menu", "Koffie groot", "Koffie klein", "Thee groot"}));

    frame->tbFilterProducts->setText("thee");
    frame->btnClearProducts->click();
    EXPECT_TRUE(frame->tbFilterProducts->text().isEmpty());
    EXPECT_EQ(Listed(*frame).size(), 4);
}

TEST_F(ProductsTest, AClickMakesTheProductCurrentBeforeTheMainWindowIsCalled)
{
    Fill(dm->TableProducts, kProducts);
    ShowHost();
    frame->Start();
    int calls = 0;
    // The callback checks that the click has already set the product's id in CurrentShowId and its
    // title before OnSelectProduct runs; with "thee" only product 13 is left.
    frame->OnSelectProduct = [&] {
        ++calls;
        EXPECT_EQ(uCommon::CurrentShowId, 13);
        EXPECT_EQ(uCommon::CurrentProductTitle, QString("Thee groot"));
    };
    frame->tbFilterProducts->setText("thee");
    TTQGrid* grid = frame->GridProducts;
    // Model row 0 is grid row 1, the first product, because the header row is not part of the
    // model.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
    EXPECT_EQ(calls, 1);

    uCommon::CurrentShowId = 0;
    // Row 0 is the header: no callback runs, and CurrentShowId keeps the 0 set just above.
    frame->GridProductsCellClick(1, 0);   // the header row
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(uCommon::CurrentShowId, 0);
}

// ------------------------------------------------------------------------------ card buttons

class CardButtonsTest : public ProductsTest
{
protected:
    // The fake back end's CA file is added to TTlsTrust once for the whole suite, before any test
    // starts the back end.
    static void SetUpTestSuite() { TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile())); }

    void SetUp() override
    {
        ProductsTest::SetUp();
        TRestExchangeQueue::ResetForTests();
        ASSERT_TRUE(backend.Start());
        // The main REST client is pointed at this test's own back end, which was started just
        // before.
        dm->RESTClientMain->BaseURL = backend.BaseUrl();
    }

    void ServeCardTypes(const QList<int>& amountsPerUnit)
    {
        QJsonArray types;
        int id = 0;
        // Ids count up from 1 and sortOrder is 10 minus the id, so later types sort first. {0,
        // 250} gives id 1 with amount 0 and sortOrder 9, and id 2 with amount 250 and sortOrder 8.
        for (int amount : amountsPerUnit)
            types.append(QJsonObject{{"Id", ++id}, {"Name", QString("Type %1").arg(id)}, {"amountPerUnit", amount},
                                     {"sortOrder", 10 - id}});
        backend.On("GET", "/GetAvailableCardTypes",
                   TFakeAnswer::Json(QJsonDocument(QJsonObject{{"cardTypes", types}}).toJson().toStdString()));
    }

    int CardTypeRequests() const
    {
        int n = 0;
        for (const TFakeRequest& r : backend.Requests())
            n += r.Path == "/GetAvailableCardTypes";
        return n;
    }

    TFakeBackend backend;
};

TEST_F(CardButtonsTest, WalletButtonsFollowTheKindsOfCardTypesAskedOnce)
{
    struct Case
    {
        const char* name;
        QList<int> amounts;
        bool wallet;
        bool strip;
    };
    // A type with amountPerUnit 0 brings the wallet button and a positive amount brings the
    // strip-card button; with neither, the whole bar is hidden.
    const Case cases[] = {
        {"money and strip cards", {0, 250}, true, true},
        {"strip cards only", {250}, false, true},
        {"no card types", {}, false, false},
    };
    Fill(dm->TableMember, R"([{"HasZelkopay":true}])");
    ShowHost();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A hard close shuts the card-type table, so each case has to fetch the types again.
        cards->CloseAllTables(true);
        backend.ClearRequests();
        ServeCardTypes(c.amounts);
        frame->Init();
        // Neither this second Init, while the first answer is pending, nor the third, once the
        // table is open, sends a request, so each case counts exactly one.
        frame->Init();   // while the first request is on its way
        ASSERT_TRUE(QTest::qWaitFor([&] { return cards->TableAvailableCardTypes->Active(); }, 10000));
        QTest::qWait(20);
        frame->Init();   // the types are there: no new request
        EXPECT_EQ(CardTypeRequests(), 1);
        EXPECT_EQ(backend.LastRequest().Header("cardType"), "3");
        EXPECT_EQ(!frame->btnWalletAsWalletCard->isHidden(), c.wallet);
        EXPECT_EQ(!frame->btnWalletAsUnitCard->isHidden(), c.strip);
        EXPECT_EQ(!frame->buttonBar->isHidden(), c.wallet || c.strip);
        // Deciding the buttons leaves no filter on the card-type table.
        EXPECT_FALSE(cards->TableAvailableCardTypes->Filtered());
    }
}

TEST_F(CardButtonsTest, EachButtonAsksTheSaleOfItsCard)
{
    Fill(dm->TableMember, R"([{"HasZelkopay":true,"HasCardCinemaDutch":true,"CardCinemaShowId":77,
        "HasInterSolve":true,"MuseaCard_ProductId":5,"MuseaCard_ShowId":88}])");
    // Both a money type and a strip type are served, so both wallet buttons show; the wait below
    // covers the asynchronous card-type request.
    ServeCardTypes({0, 1000});
    ShowHost();
    frame->Init();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->btnWalletAsUnitCard->isHidden(); }, 10000));

    std::vector<TBuyGiveCardMessage> sent;
    // The handler holds a reference to the local sent, so it is unsubscribed at the end of the
    // test.
    const int id = TMsg::Subscribe<TBuyGiveCardMessage>([&](const TBuyGiveCardMessage& m) { sent.push_back(m); });
    struct Case
    {
        TTQButton* button;
        QString text;
        QString title;
        int showId;
        TGiftCardKind kind;
    };
    // The cinema and museum buttons carry the show ids from the member record, 77 and 88; the
    // wallet buttons carry 0, and no button sets a barcode.
    const Case cases[] = {
        {frame->btnDutchCinema, "Nat. Bioscoopbon", "Bioscoopbon kaart", 77, TGiftCardKind::BioscoopBon},
        {frame->btnWalletAsUnitCard, "Strippenkaart", "Strippenkaart", 0, TGiftCardKind::ZelkopayAsUnit},
        {frame->btnMuseumCard, "Museum kaart", "Museum kaart", 88, TGiftCardKind::InterSolveGiftCardMusea},
        {frame->btnWalletAsWalletCard, "Cadeaubon opladen", "Wallet / cadeaubon", 0, TGiftCardKind::ZelkopayAsWallet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(c.button->text(), c.text);
        ASSERT_FALSE(c.button->isHidden());
        sent.clear();
        QTest::mouseClick(c.button, Qt::LeftButton);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Title, c.title);
        EXPECT_EQ(sent[0].ShowId, c.showId);
        EXPECT_TRUE(sent[0].barcode.isEmpty());
        EXPECT_EQ(sent[0].GiftCardType, c.kind);
    }
    TMsg::UnSubscribe<TBuyGiveCardMessage>(id);
}

TEST_F(CardButtonsTest, WithoutTheWalletProductNothingIsAskedAndTheBarFollowsTheOtherCards)
{
    ServeCardTypes({0, 250});
    ShowHost();
    // The member lacks the wallet feature, so no card types are asked for. The museum card has
    // product id 0, so no button shows and the bar stays hidden.
    Fill(dm->TableMember, R"([{"HasZelkopay":false,"HasInterSolve":true,"MuseaCard_ProductId":0}])");
    frame->Init();
    QTest::qWait(50);
    EXPECT_EQ(CardTypeRequests(), 0);
    EXPECT_TRUE(frame->buttonBar->isHidden());   // a museum card needs its product

    Fill(dm->TableMember, R"([{"HasZelkopay":false,"HasCardCinemaDutch":true}])");
    // The cinema card alone is enough to show the bar, while both wallet buttons stay hidden.
    frame->Init();
    EXPECT_FALSE(frame->buttonBar->isHidden());
    EXPECT_FALSE(frame->btnDutchCinema->isHidden());
    EXPECT_TRUE(frame->btnWalletAsWalletCard->isHidden());
    EXPECT_TRUE(frame->btnWalletAsUnitCard->isHidden());
}

TEST_F(CardButtonsTest, CardTypesComeInSortOrderAndOnlyAHardResetClosesThem)
{
    ServeCardTypes({0, 250, 500});   // sortOrder 9, 8, 7
    std::optional<TServerResult> result;
    // GetGiftCardTypes fills TableAvailableCardTypes and reports through the callback; the wait
    // ends once the result has arrived.
    cards->GetGiftCardTypes(TGiftCardKind::ZelkopayAsWallet, [&](const TServerResult& r) { result = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
    EXPECT_FALSE(result->HasError());
    ASSERT_EQ(cards->TableAvailableCardTypes->RecordCount(), 3);
    // With sortOrder 9, 8 and 7, the third type, amount 500, comes first.
    EXPECT_EQ(cards->TableAvailableCardTypes->Record(0).AsInteger("amountPerUnit"), 500);
    // CloseAllTables(false) leaves the card types open; only true closes them.
    cards->CloseAllTables(false);
    EXPECT_TRUE(cards->TableAvailableCardTypes->Active());
    cards->CloseAllTables(true);
    EXPECT_FALSE(cards->TableAvailableCardTypes->Active());
}

// ------------------------------------------------------------------------------- promo codes

TEST_F(ProductsTest, PromoCodesListNameCodeAndUniquenessAndTheCloseButtonAsksToClose)
{
    Fill(dm->TablePromoCodes, R"([{"Name":"Vriendenkorting","Code":"VRIEND24","IsUnique":false,"KenmerkId":4}])");
    auto* codes = new TFramePromoCodes(host.get());
    ShowHost();
    EXPECT_EQ(codes->lblPromoCodes->text(), QString("Geldige gevalideerde actiecode(s)"));
    TTQGrid* grid = codes->GridPromoCodes;
    // The grid has three columns, name, code and uniqueness, with the captions in row 0 and the
    // first code in row 1.
    ASSERT_EQ(grid->ColumnCount(), 3);
    EXPECT_EQ(grid->Cells(0, 0), QString("Naam"));
    EXPECT_EQ(grid->Cells(1, 0), QString("Code"));
    EXPECT_EQ(grid->Cells(2, 0), QString("Is uniek"));
    EXPECT_EQ(grid->Cells(1, 1), QString("VRIEND24"));
    // Data rows take the shared Row_Height from uCommon.
    EXPECT_EQ(grid->RowHeight(1), uCommon::Row_Height);
    // A code applied later shows without a new binding.
    dm->TablePromoCodes->AppendRecord({{"Name", "Actie"}, {"Code", "ZOMER"}, {"IsUnique", true}});
    // The header plus two codes gives three rows.
    EXPECT_EQ(grid->RowCount(), 3);

    int closes = 0;
    codes->CustomDoClose = [&] { ++closes; };
    // Clicking Close calls the CustomDoClose handler exactly once.
    QTest::mouseClick(codes->btnClose, Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}
