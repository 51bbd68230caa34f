// The sale page stays current through the window: after logging out at the hall's desk with a show on
// its sale page and logging in at the foyer's desk (tickets and shop), straight to the shop and then
// the products with their card keys, the page holds nothing of the show before; after a wallet's top-up
// the capacity view shows no empty grid, and a show chosen afterwards has its capacity rows again. With
// the venue's long names, the history's titles keep their start at the window's least size. At every size the window allows, in both themes, with screenshots in the build
// folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/uDmMain.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "programme/uFrameProgramListClassic.h"
#include "tests/shell/StandIns.h"
#include "ui/Styles.h"
#include "ui/TQGrids.h"
#include "visitors/cards/uFormGiftCardBuy.h"

#include <QPointer>
#include <QTabBar>

namespace {

class EndToEndDeskChange : public TDemoDeskE2eFixture
{
public:
    EndToEndDeskChange() { VenueNames = TDemoNames::Long; }

protected:
    // The login form of a log-out closed once logged in again, the printer set-up a first session
    // offers done; and the focus on the window.
    void Hands()
    {
        for (auto* login : w->findChildren<TStandInLoginDialog*>())
            if (login->isVisible())
                login->close();
        for (auto* setup : w->findChildren<TStandInPrinterConfigDialog*>())
            if (setup->isVisible())
                setup->DoOk();
        QTest::qWaitFor([this] { return !Open<TStandInPrinterConfigDialog>() && !w->OpenChildDialog() && Idle(); }, 10000);
        QTest::qWait(100);
        if (!QApplication::focusWidget() || !QApplication::focusWidget()->isVisible())
            QTest::mouseClick(w->tbSearch, Qt::LeftButton);
    }
    // A work area's tab clicked in the tab bar.
    void OpenTab(QWidget* tab)
    {
        QTabBar* bar = w->TabControlMainLeft->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(w->TabControlMainLeft->indexOf(tab)).center());
    }
    ::testing::AssertionResult Area(Qt::Key key, QWidget* tab, const char* name)
    {
        Hands();
        Key(key);
        return Step(name, [&] { return w->ActiveLeftTab() == tab && Idle(); });
    }
    // The capacity rows the sale page shows, one text a row; none while the grid is out of sight.
    QStringList CapacityRows() const
    {
        QStringList rows;
        const TTQGrid* grid = w->GridCapacities;
        if (!grid || !grid->Model() || !grid->isVisible())
            return rows;
        for (int r = 0; r < grid->Model()->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < grid->Model()->columnCount(); ++c)
                cells << grid->Model()->index(r, c).data().toString();
            rows << cells.join(u'|');
        }
        return rows;
    }
    // What of a show the sale page shows: its capacity grid, rank key and capacity-group key.
    bool ShowsAnyShow() const
    {
        return (w->GridCapacities && w->GridCapacities->isVisible()) || ::FrameTicketTypes->btnRanks->isVisible()
               || ::FrameTicketTypes->BtnCapacityGroup->isVisible();
    }
    // F4, "repetitie" typed in the list's search box and today's seated rehearsal clicked: its sale page,
    // with its capacity rows, ticket keys and rank key.
    ::testing::AssertionResult ChooseTheRehearsal()
    {
        Hands();
        if (auto r = ClickTheRehearsalInTheList(); !r)
            return r;
        return Step("the rehearsal's sale page", [&] {
            return uCommon::CurrentShowTitle == Named("Open repetitie") && !CapacityRows().isEmpty()
                   && !::FrameTicketTypes->TicketTypeRows().empty() && ::FrameTicketTypes->btnRanks->isVisible() && Idle();
        });
    }
    // F6 and the wallet 1000000001 topped up with € 25,00: the top-up line is in the order.
    ::testing::AssertionResult AWalletTopUp()
    {
        if (auto r = Area(Qt::Key_F6, w->TabItemProducts, "F6 the products"); !r)
            return r;
        QAbstractButton* wallet = Button(w->TabItemProducts, QStringLiteral("btnWalletAsWalletCard"));
        if (auto r = Step("the wallet key", [&] { return wallet && wallet->isVisible() && Idle(); }); !r)
            return r;
        const int adds = CountRequests("/AddOrderItem");
        QTest::mouseClick(wallet, Qt::LeftButton);
        QPointer<TfrmGiftCardBuy> sale;
        if (auto r = Step("the card sale opens", [&] { return !(sale = Open<TfrmGiftCardBuy>()).isNull(); }); !r)
            return r;
        QTest::keyClicks(sale->tbCardNumber, QStringLiteral("1000000001"));
        QTest::keyClick(sale->tbCardNumber, Qt::Key_Return);
        if (auto r = Step("the wallet is shown with its product", [&] {
                return sale->grInfo->isVisible() && sale->_ddProductsOnCardTypes->count() > 0 && !sale->BusyMaskVisible();
            });
            !r)
            return r;
        sale->_tbAmount->selectAll();
        QTest::keyClicks(sale->_tbAmount, QStringLiteral("25"));
        QTest::mouseClick(sale->_btnActionOnCard, Qt::LeftButton);
        return Step("the top-up is in the order", [&] {
            return sale.isNull() && AddsEnded(adds + 1);
        });
    }
};

} // namespace

// The hall's cashier has the rehearsal on the sale page and logs out; logged in at the foyer's desk,
// straight to the shop and then the products: the sale page shows no capacity rows, rank key or
// title of the rehearsal, at every size.
TEST_F(EndToEndDeskChange, ALoginAtAnotherDeskStartsWithoutTheShowOfTheSessionBefore)
{
    ASSERT_TRUE(ChooseTheRehearsal());
    Hands();
    w->btnMenuLogout->click();
    ASSERT_TRUE(Step("logged out", [&] { return w->LoginMask->isVisible() && Idle(); }));
    ASSERT_TRUE(OpenFoyerSession({}));
    ASSERT_TRUE(Step("logged in at the foyer", [&] { return !w->LoginMask->isVisible() && Idle(); }));
    EXPECT_TRUE(w->lblTitle->text().contains(Named("Kassa Foyer"))) << w->lblTitle->text().toStdString();

    ASSERT_TRUE(Area(Qt::Key_F11, w->TabItemHorecaRetail, "F11 the shop"));
    ASSERT_TRUE(Area(Qt::Key_F6, w->TabItemProducts, "F6 the products"));
    QTest::qWait(300);   // the capacity area's animation
    EXPECT_EQ(uCommon::CurrentShowId, 0);
    EXPECT_FALSE(ShowsAnyShow());
    EXPECT_TRUE(CapacityRows().isEmpty()) << CapacityRows().join(u'/').toStdString();
    EXPECT_FALSE(w->lblCurrentShow->text().contains(Named("Open repetitie"))) << w->lblCurrentShow->text().toStdString();
    EXPECT_TRUE(::FrameTicketTypes->TicketTypeRows().empty());
    E2eShotsAtEverySize(w, QStringLiteral("desk-change-products"), w);

    // A show chosen at the new desk has its own sale page whole.
    ASSERT_TRUE(ChooseTheRehearsal());
    EXPECT_TRUE(w->lblCurrentShow->text().contains(Named("Open repetitie")));
    E2eShotsAtEverySize(w, QStringLiteral("desk-change-rehearsal"), w);
}

// A wallet topped up without a show and then with the rehearsal on the sale page: the capacity view
// never shows an empty grid under the title; the rehearsal chosen after it has its rows.
TEST_F(EndToEndDeskChange, AfterATopUpTheCapacityViewShowsNoEmptyGrid)
{
    ASSERT_TRUE(AWalletTopUp());
    QTest::qWait(300);   // the capacity area's animation
    EXPECT_FALSE(ShowsAnyShow());
    const QWidget* top = w->btnInfo->parentWidget();
    EXPECT_EQ(w->CapacityTargetHeight(), top->height()) << "the area keeps the title's row only";
    EXPECT_EQ(w->LayoutSummaryAndCapacity->height(), top->height());
    E2eShotsAtEverySize(w, QStringLiteral("capacity-view-after-top-up"), w);

    ASSERT_TRUE(ChooseTheRehearsal());
    QTest::qWait(300);
    const QStringList rows = CapacityRows();
    EXPECT_FALSE(rows.isEmpty());
    EXPECT_GT(w->LayoutSummaryAndCapacity->height(), top->height());

    // A second top-up with the rehearsal chosen: its rows stay (the show is still the one on the page)
    // or, where the line took the show away, the grid goes; never an empty grid.
    ASSERT_TRUE(AWalletTopUp());
    QTest::qWait(300);
    if (w->GridCapacities->isVisible())
        EXPECT_GT(w->GridCapacities->Model()->rowCount(), 0);
    else
        EXPECT_EQ(w->LayoutSummaryAndCapacity->height(), top->height());
    E2eShotsAtEverySize(w, QStringLiteral("capacity-view-after-show-and-top-up"), w);
}

// Today's history opened at the window's least size, with the venue's long names: each title keeps a
// readable start.
TEST_F(EndToEndDeskChange, AtTheLeastSizeTheHistorysTitlesKeepTheirStart)
{
    w->resize(1024, 600);
    Hands();
    OpenTab(w->TabItemHistory);
    auto* history = w->TabItemHistory->findChild<TTQGrid*>(QStringLiteral("TQGridHistory"));
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(Step("today's history", [&] {
        return w->ActiveLeftTab() == w->TabItemHistory && history->Model()->rowCount() > 0 && Idle();
    }));
    QTest::qWait(200);
    int titleColumn = -1;
    for (int c = 0; c < history->ColumnCount(); ++c)
        if (history->ColumnHeader(c) == QStringLiteral("Titel"))
            titleColumn = c;
    ASSERT_GE(titleColumn, 0);
    // Every title whole or its start ending in "…"; the rows that break the rule, for the message.
    const auto cutAtTheirStart = [&] {
        QStringList wrong;
        for (int r = 0; r < history->Model()->rowCount(); ++r) {
            const QModelIndex cell = history->Model()->index(r, titleColumn);
            if (!history->visualRect(cell).intersects(history->viewport()->rect()))
                continue;   // a row scrolled out of sight shows nothing
            const QString title = cell.data().toString();
            const QString shown = TTQGridDelegate::ShownText(history, cell);
            if (!(shown == title || (shown.startsWith(title.left(10)) && shown.endsWith(QStringLiteral("…")))))
                wrong << shown + QStringLiteral(" of ") + title;
        }
        return wrong;
    };
    EXPECT_TRUE(Step("the titles keep their start", [&] { return cutAtTheirStart().isEmpty(); }, 3000)) << cutAtTheirStart().join(u'/').toStdString();
    EXPECT_TRUE(history->visualRect(history->Model()->index(0, titleColumn)).intersects(history->viewport()->rect()));
    int long_ = 0;
    for (int r = 0; r < history->Model()->rowCount(); ++r)
        long_ += history->Model()->index(r, titleColumn).data().toString().size() > 30 ? 1 : 0;
    EXPECT_GT(long_, 0) << "the long titles are in today's history";
    E2eShotsAtEverySize(w, QStringLiteral("history-titles-long"), w->TabItemHistory);
}
