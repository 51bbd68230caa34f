// The views of a show's places stay current through the window, against the demo venue: after a ticket
// booked back (from the history, or with the programme list on screen), after the capacities changed and
// after reservations let go, the programme list shows the places as its refresh key would, without it;
// a reservation removed from the pick-up tab leaves that tab at once. And the payment choice names a
// code only on a card's row. At the start size (1200 x 760) and on a large screen (1920 x 1080), in both
// themes, with screenshots in the build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/uDmMain.h"
#include "orders/bookback/uFormBookback.h"
#include "orders/history/uFrameOrderHistory.h"
#include "orders/uFormPaymentTypes.h"
#include "programme/uDmShows.h"
#include "programme/uFormEditCapacity.h"
#include "programme/uFrameProgramListClassic.h"
#include "ui/Styles.h"
#include "ui/TQGrids.h"
#include "visitors/collecting/uFrameCollecting.h"
#include "visitors/uFormScanBarcode.h"

#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>

namespace {

class EndToEndPlacesCurrent : public TDemoDeskE2eFixture
{
protected:
    // The demo's cashier, who may also let a show's reservations go.
    bool OpenSession() override
    {
        if (!LogIn())
            return false;
        AddRole("ReserveringenLatenVervallen");
        TMsg::Send(TLoginSuccesFullMessage{});
        return FakeWaitUntil([&] { return w->TilloraState().IsEmpty() && !w->BusyMaskVisible(); }, std::chrono::seconds(10));
    }
    // A work area's tab clicked in the tab bar (what its function key does).
    ::testing::AssertionResult OpenTab(QWidget* tab, const char* name)
    {
        QTabBar* bar = w->TabControlMainLeft->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(w->TabControlMainLeft->indexOf(tab)).center());
        return Step(name, [&] { return w->ActiveLeftTab() == tab && Idle(); });
    }
    TFrameProgramListClassic* List() const { return w->findChild<TFrameProgramListClassic*>(); }
    // The grid row of the show in the programme list; 0 where it shows none.
    int ListRowOf(int showId) const
    {
        // The list's rows are the show table's rows in view order.
        TTQGrid* grid = List() ? List()->GridShowList : nullptr;
        if (!grid || !dmShows || !dmShows->TableShows->Active())
            return 0;
        MemTable* shows = dmShows->TableShows;
        for (int row = 0; row < shows->RecordCount() && row + 1 < grid->RowCount(); ++row)
            if (shows->Record(row).AsInteger(QStringLiteral("Id")) == showId)
                return row + 1;
        return 0;
    }
    // The places of the show as the list's row shows them: "Bes. x, Ver. y, Res. z".
    QString ListPlaces(int showId) const
    {
        const int row = ListRowOf(showId);
        if (row == 0)
            return QStringLiteral("(not in the list)");
        TTQGrid* grid = List()->GridShowList;
        QStringList cells;
        for (const char* header : {"Bes.", "Ver.", "Res."})
            for (int c = 0; c < grid->ColumnCount(); ++c)
                if (grid->ColumnHeader(c) == QLatin1String(header))
                    cells << QStringLiteral("%1 %2").arg(QLatin1String(header), grid->Cells(c, row).trimmed());
        return cells.join(QStringLiteral(", "));
    }
    // The programme list's tab and the show clicked in the list: its sale page with its ticket keys.
    ::testing::AssertionResult ChooseInTheList(int showId)
    {
        if (auto r = OpenTab(w->TabItemList, "the programme list"); !r)
            return r;
        if (auto r = Step("the list shows the show", [&] { return ListRowOf(showId) > 0 && Idle(); }); !r)
            return r;
        TTQGrid* grid = List()->GridShowList;
        const QModelIndex cell = grid->Model()->index(ListRowOf(showId) - 1, 4);
        grid->scrollTo(cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        return Step("the show's sale page", [&] {
            return uCommon::CurrentShowId == showId && !::FrameTicketTypes->TicketTypeRows().empty() && Idle();
        });
    }
    // A ticket of the show chosen, paid in cash: its order's id, or 0 where a step failed.
    int SellATicketInCash()
    {
        const int adds = CountRequests("/AddOrderItem");
        QTest::mouseClick(::FrameTicketTypes->TicketTypeRows()[0]->btnAddTicketTypes, Qt::LeftButton);
        if (!Step("a ticket is added", [&] { return CountRequests("/AddOrderItem") == adds + 1 && Idle(); }))
            return 0;
        const int sold = dmMain->TableOrderId();
        const int commits = CountRequests("/CommitOrder");
        Click(w->btnPayment1);   // Contant
        Click(w->btnCommitOrder);
        if (sold <= 0 || !Step("the sale is committed", [&] {
                return CountRequests("/CommitOrder") == commits + 1 && dmMain->TableOrderId() == 0 && Idle();
            }))
            return 0;
        return sold;
    }
    // The lines of the loaded order booked back; `cash` chooses the cash book back where it is offered.
    ::testing::AssertionResult BookBackTheLoadedOrder(bool cash)
    {
        if (!w->btnBookBackOrderItems->isEnabled())
            Click(w->btnSelectAll);
        if (auto r = Step("its lines are selected", [&] { return w->btnBookBackOrderItems->isEnabled(); }); !r)
            return r;
        const int bookbacks = CountRequests("/BookbackOrderItems");
        Click(w->btnBookBackOrderItems);
        QPointer<TfrmBookback> bookback;
        QToolButton* method = nullptr;
        if (auto r = Step("book back asks", [&] {
                bookback = Open<TfrmBookback>();
                if (!bookback || bookback->LoadDataBusy() || !bookback->btnYes->isEnabled())
                    return false;
                for (QToolButton* b : bookback->PaymentTypeButtons())
                    if (b->text() == QStringLiteral("Contant"))
                        method = b;
                return !cash || method;
            });
            !r)
            return r;
        if (cash)
            Click(method);
        Click(bookback->btnYes);
        return Step("the lines are booked back", [&] {
            return bookback.isNull() && CountRequests("/BookbackOrderItems") == bookbacks + 1 && Idle();
        });
    }
    // The pick-up tab's rows of the order still to be collected.
    static int PickUpRowsOf(TframeCollecting* pickUp, int orderId)
    {
        int rows = 0;
        TTQGrid* grid = pickUp->GridTicketToBeTaken;
        for (int row = 1; row < grid->RowCount(); ++row)
            rows += grid->Cells(0, row).trimmed() == QString::number(orderId) ? 1 : 0;
        return rows;
    }
};

} // namespace

// Each road that changes the places of De Gruffalo while the programme list is, or becomes, the tab on
// screen: afterwards the list's row shows what its refresh key then finds, and no refresh was needed.
TEST_F(EndToEndPlacesCurrent, TheProgrammeListShowsThePlacesAsTheyAreAfterEveryRoadThatChangesThem)
{
    const int show = PickUpShowId();
    struct TRoad {
        const char* Name;
        bool BooksBackASale;   // a ticket sold first, booked back by the road: its place is free again
        std::function<::testing::AssertionResult()> Change;
        const char* Shot;   // screenshots of the list after the road
    };
    int sold = 0;
    const TRoad roads[] = {
        {"a paid ticket booked back from the history", true,
         [&]() -> ::testing::AssertionResult {
             if (auto r = OpenTab(w->TabItemHistory, "the history"); !r)
                 return r;
             TTQGrid* history = ::frameOrderHistory ? ::frameOrderHistory->TQGridHistory : nullptr;
             if (!history)
                 return ::testing::AssertionFailure() << "no history grid";
             int row = -1;
             if (auto r = Step("the history lists the sale", [&] {
                     for (int i = 0; i < history->model()->rowCount() && row < 0; ++i)
                         if (history->model()->index(i, 0).data().toString() == QString::number(sold))
                             row = i;
                     return row >= 0 && history->isVisible() && Idle();
                 });
                 !r)
                 return r;
             const QModelIndex cell = history->model()->index(row, 0);
             history->scrollTo(cell);
             QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, history->visualRect(cell).center());
             if (auto r = Step("the sale is loaded from the history", [&] { return dmMain->TableOrderId() == sold && Idle(); }); !r)
                 return r;
             return BookBackTheLoadedOrder(true);
         },
         "places-list-after-bookback-from-history"},
        {"a paid ticket booked back with the list on screen", true,
         [&]() -> ::testing::AssertionResult {
             if (auto r = Search(QString::number(sold)); !r)
                 return r;
             if (auto r = Step("the sale is loaded", [&] { return dmMain->TableOrderId() == sold && Idle(); }); !r)
                 return r;
             if (w->ActiveLeftTab() != w->TabItemList)
                 return ::testing::AssertionFailure() << "the list is no longer on screen";
             return BookBackTheLoadedOrder(true);
         },
         nullptr},
        {"the capacities changed", false,
         [&]() -> ::testing::AssertionResult {
             Click(w->btnEditCapacity);
             QPointer<TfrmEditCapacity> capacities;
             if (auto r = Step("the capacities dialog", [&] {
                     capacities = Open<TfrmEditCapacity>();
                     return capacities && !capacities->LoadDataBusy() && !capacities->vCapIsLoading
                            && capacities->wwGridCapacities->rowCount() > 0;
                 });
                 !r)
                 return r;
             QSpinBox* count = capacities->CountEditor(0, false);
             count->setValue(count->value() + 10);
             capacities->btnYesClick();
             return Step("the capacities are saved", [&] { return capacities.isNull() && CountRequests("/SetCapacities") == 1 && Idle(); });
         },
         "places-list-after-capacity-change"},
        {"the reservations let go on the pick-up tab, then the list", false,
         [&]() -> ::testing::AssertionResult {
             if (auto r = OpenTab(w->TabItemCollectors, "the pick-up tab"); !r)
                 return r;
             auto* pickUp = w->TabItemCollectors->findChild<TframeCollecting*>();
             if (!pickUp)
                 return ::testing::AssertionFailure() << "no pick-up tab";
             if (auto r = Step("reservations to let go", [&] { return pickUp->btnDropReservations->isEnabled() && Idle(); }); !r)
                 return r;
             Click(pickUp->btnDropReservations);
             if (auto r = Step("it asks first", [&] { return !Messages().isEmpty(); }); !r)
                 return r;
             Click(Messages().last()->btnYes);
             if (auto r = Step("the reservations went", [&] {
                     return CountRequests("/DeleteAllReservationsOrWaitingListFromShow") == 1 && Messages().isEmpty() && Idle();
                 });
                 !r)
                 return r;
             return OpenTab(w->TabItemList, "the list again");
         },
         nullptr},
    };
    for (const TRoad& road : roads) {
        SCOPED_TRACE(road.Name);
        ASSERT_TRUE(ChooseInTheList(show));
        const bool bookBack = road.BooksBackASale;
        QString freed;   // the list before the ticket booked back was sold
        if (bookBack) {
            freed = ListPlaces(show);
            sold = SellATicketInCash();
            ASSERT_GT(sold, 0);
            ASSERT_TRUE(Step("the list counts the sale", [&] {
                return w->ActiveLeftTab() == w->TabItemList && ListPlaces(show) != freed && Idle();
            })) << "still " << freed.toStdString();
        }
        const QString before = ListPlaces(show);
        const int loads = CountRequests("/shows");
        ASSERT_TRUE(road.Change());
        ASSERT_TRUE(Step("the list is on screen", [&] { return w->ActiveLeftTab() == w->TabItemList && Idle(); }));
        // Without its refresh key, the list follows: a place booked back is free again.
        ASSERT_TRUE(Step("the list follows", [&] {
            return (bookBack ? ListPlaces(show) == freed : ListPlaces(show) != before) && Idle();
        }, 5000)) << "before " << before.toStdString() << ", now " << ListPlaces(show).toStdString();
        EXPECT_GT(CountRequests("/shows"), loads);
        const QString shown = ListPlaces(show);
        if (road.Shot)
            E2eShotsAtEverySize(w, QString::fromLatin1(road.Shot), w);
        // What the refresh key finds is what the list already showed.
        const int refreshes = CountRequests("/shows");
        Click(List()->btnShowListRefresh);
        ASSERT_TRUE(Step("the list refreshed", [&] { return CountRequests("/shows") > refreshes && Idle(); }));
        QTest::qWait(200);
        EXPECT_EQ(ListPlaces(show), shown);
    }
}

// A reservation opened from the pick-up tab and removed (its lines booked back): the tab, still on
// screen, no longer lists it, without its refresh key.
TEST_F(EndToEndPlacesCurrent, AReservationRemovedLeavesThePickUpTabOnScreen)
{
    ASSERT_TRUE(ChooseInTheList(PickUpShowId()));
    ASSERT_TRUE(OpenTab(w->TabItemCollectors, "the pick-up tab"));
    auto* pickUp = w->TabItemCollectors->findChild<TframeCollecting*>();
    ASSERT_NE(pickUp, nullptr);
    TTQGrid* grid = pickUp->GridTicketToBeTaken;
    ASSERT_TRUE(Step("tickets to collect", [&] { return grid->RowCount() > 1 && Idle(); }));
    // The first reservation (status 2) among them.
    int row = 1;
    while (row < grid->RowCount() && grid->Cells(1, row).trimmed() != QStringLiteral("2"))
        ++row;
    ASSERT_LT(row, grid->RowCount()) << "no reservation to collect";
    const int orderId = grid->Cells(0, row).trimmed().toInt();
    ASSERT_GT(orderId, 0);
    ASSERT_GT(PickUpRowsOf(pickUp, orderId), 0);
    const int rowsBefore = grid->RowCount();

    const QModelIndex cell = grid->Model()->index(row - 1, 2);
    grid->scrollTo(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    ASSERT_TRUE(Step("the reservation is loaded", [&] { return dmMain->TableOrderId() == orderId && Idle(); }));
    ASSERT_TRUE(dmMain->OrderIsReservation());
    ASSERT_TRUE(BookBackTheLoadedOrder(false));
    ASSERT_EQ(w->ActiveLeftTab(), w->TabItemCollectors);
    ASSERT_TRUE(Step("the pick-up tab no longer lists it", [&] { return PickUpRowsOf(pickUp, orderId) == 0 && Idle(); }, 5000));
    EXPECT_LT(grid->RowCount(), rowsBefore);
    E2eShotsAtEverySize(w, QStringLiteral("places-pickup-after-removal"), w);
}

// The payment choice with a wallet card, cash and PIN: the Barcode column shows the card's last four
// on its row and nothing on the cash and PIN rows.
TEST_F(EndToEndPlacesCurrent, ThePaymentChoiceNamesACodeOnlyOnTheCardsRow)
{
    ASSERT_TRUE(ChooseInTheList(PickUpShowId()));
    QTest::mouseClick(::FrameTicketTypes->TicketTypeRows()[0]->btnAddTicketTypes, Qt::LeftButton);
    ASSERT_TRUE(Step("a ticket is added", [&] { return CountRequests("/AddOrderItem") == 1 && Idle(); }));
    Click(w->btnPaymentMore);
    TfrmPaymentTypes* payment = nullptr;
    ASSERT_TRUE(Step("the payment choice opens", [&] { return (payment = Open<TfrmPaymentTypes>()) && !payment->LoadDataBusy(); }));
    const auto press = [&](const QString& caption) {
        for (QToolButton* b : payment->Buttons())
            if (b->text() == caption)
                return Click(b);
        ADD_FAILURE() << "no key " << caption.toStdString();
    };
    press(QStringLiteral("Cadeaubon"));
    QPointer<TformGetBarcode> barcode;
    ASSERT_TRUE(Step("the card's code is asked", [&] { return (barcode = payment->BarcodeDialog()) && barcode->isVisible(); }));
    barcode->EditBarcode->setText(QStringLiteral("1000000001"));
    barcode->EditBarcodeEnter();
    ASSERT_TRUE(Step("the card pays", [&] { return (barcode.isNull() || barcode->isHidden()) && payment->DataGridOrderPayments->rowCount() == 1 && Idle(); }));
    press(QStringLiteral("Contant"));
    press(QStringLiteral("PIN"));
    QTableWidget* rows = payment->DataGridOrderPayments;
    ASSERT_TRUE(Step("three payments", [&] { return rows->rowCount() == 3; }));
    const struct { const char* Name; const char* Barcode; } expected[] = {
        {"Cadeaubon", "***0001"}, {"Contant", ""}, {"PIN", ""},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].Name);
        EXPECT_EQ(rows->item(i, 1)->text().toStdString(), expected[i].Name);
        EXPECT_EQ(rows->item(i, 2)->text().toStdString(), expected[i].Barcode);
    }
    E2eShotsAtEverySize(w, QStringLiteral("payment-choice-card-cash-pin"), w);
}
