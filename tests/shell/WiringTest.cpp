// The real order, history, cash-book, search and room-map pieces in the main window against the demo
// venue: the order panel shows an added ticket and keeps a commit back while it waits for a product
// pick, the history tab fetches today's sales and opens a chosen order, the finance entry of the
// menu opens the cash books, the search opens with the cashier's text, and the room-map tab holds
// the room map.
#include "tests/shell/MainWindowFixture.h"

#include "core/MemTable.h"
#include "orders/cashbook/uFormCashBook.h"
#include "orders/cashbook/uFormCashBooks.h"
#include "orders/history/uFormSearchVisitorsAndOpenOrders.h"
#include "orders/bookback/uFormBookback.h"
#include "orders/bookback/uFormBookback.h"
#include "orders/history/uFrameOrderHistory.h"
#include "orders/uFormOrderNote.h"
#include "orders/uFormPaymentTypes.h"
#include "orders/uFrameOrderDetailActions.h"
#include "orders/uFormOrderNote.h"
#include "orders/uFormPaymentTypes.h"
#include "orders/uFrameOrderDetailActions.h"
#include "orders/uFrameOrderItemTicket.h"
#include "orders/uFrameOrderItems.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "programme/seating/uFrameRoommap.h"
#include "programme/uFormEditCapacity.h"
#include "programme/uFormEventInfo.h"
#include "programme/uFormEditCapacity.h"
#include "programme/uFormEventInfo.h"
#include "programme/day/uFrameShowPerDay.h"
#include "programme/uFrameProgramListClassic.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

class Wiring : public TMainWindowFixture
{
protected:
    void InstallWorkAreas(TWorkAreaFactory& f) override
    {
        UseRealSaleWorkAreas(f);
    }

    bool Idle() const { return !w->BusyMaskVisible(); }

    // Logs in, opens the programme list and chooses its first show without a room map.
    bool ClickFirstShow()
    {
        if (!StartSession())
            return false;
        CloseDialogs();
        w->SetActiveLeftTab(w->TabItemList);
        TTQGrid* grid = ::FrameProgramListClassic->GridShowList;
        if (!FakeWaitUntil([&] { return grid->RowCount() > 1 && Idle(); }, std::chrono::seconds(10)))
            return false;
        return ClickFirstUnseatedShow(grid);
    }

    // ... and adds one ticket of the first type.
    bool AddATicket()
    {
        if (!ClickFirstShow())
            return false;
        QTest::mouseClick(::FrameTicketTypes->TicketTypeRows()[0]->btnAddTicketTypes, Qt::LeftButton);
        return FakeWaitUntil([&] { return dmMain->TableOrderId() > 0 && Idle(); }, std::chrono::seconds(10));
    }

    template <class T>
    T* OpenChild() const
    {
        for (QObject* o : w->children())
            if (auto* d = dynamic_cast<T*>(o); d && !d->isHidden())
                return d;
        return nullptr;
    }

    int RequestsTo(const std::string& path) const
    {
        int n = 0;
        for (const TFakeRequest& r : backend.Requests())
            if (r.Path == path)
                ++n;
        return n;
    }
};

} // namespace

TEST_F(Wiring, TheRealFramesAreDockedWhereTheStandInsWere)
{
    ASSERT_TRUE(StartSession());
    ASSERT_NE(::frameOrderItems, nullptr);
    EXPECT_EQ(w->frameOrderItems->Widget(), ::frameOrderItems);
    EXPECT_EQ(::frameOrderItems->parentWidget(), w->LayoutOrderItems);
    // The history is docked as its host and built when its tab first opens.
    EXPECT_EQ(::frameOrderHistory, nullptr);
    EXPECT_EQ(w->frameOrderHistory->Widget()->parentWidget(), w->TabItemHistory);
    w->SetActiveLeftTab(w->TabItemHistory);
    ASSERT_NE(::frameOrderHistory, nullptr);
    EXPECT_EQ(::frameOrderHistory->parentWidget(), w->frameOrderHistory->Widget());
    // The demo venue uses room maps: the map comes with the first session.
    ASSERT_NE(w->frameRoommap, nullptr);
    auto* roommap = dynamic_cast<TFrameRoommap*>(w->frameRoommap->Widget());
    ASSERT_NE(roommap, nullptr);
    EXPECT_EQ(roommap->parentWidget(), w->TabItemRoommap);
    EXPECT_TRUE(w->frameRoommap->GetHotSeatIdsCsv().isEmpty());
}

TEST_F(Wiring, TheMatrixTabHoldsTheDayViewAndLoadsTheDay)
{
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    ASSERT_NE(w->frameShowPerOneDay, nullptr);
    auto* day = dynamic_cast<TframeOneDay*>(w->frameShowPerOneDay->Widget());
    ASSERT_NE(day, nullptr);
    const int before = RequestsTo("/shows");
    w->SetActiveLeftTab(w->TabItemMatrix);
    w->LoadShows(true, false);
    EXPECT_TRUE(FakeWaitUntil([&] { return RequestsTo("/shows") > before && Idle(); }, std::chrono::seconds(10)));
    EXPECT_EQ(day->parentWidget(), w->TabItemMatrix);
}

TEST_F(Wiring, TheRoommapTabLoadsTheCurrentShowsSeats)
{
    ASSERT_TRUE(ClickFirstShow());
    backend.ClearRequests();
    w->SetActiveLeftTab(w->TabItemRoommap);
    ASSERT_TRUE(FakeWaitUntil([&] { return RequestsTo("/GetSeats") > 0 && Idle(); }, std::chrono::seconds(10)));
    for (const TFakeRequest& r : backend.Requests())
        if (r.Path == "/GetSeats")
            EXPECT_EQ(QString::fromStdString(r.Header("showId")).toInt(), uCommon::CurrentShowId);
}

TEST_F(Wiring, AnAddedTicketShowsAsALineInTheOrderPanel)
{
    ASSERT_TRUE(AddATicket());
    ASSERT_EQ(::frameOrderItems->Blocks().size(), 1);
    EXPECT_FALSE(::frameOrderItems->Blocks()[0]->Lines.isEmpty());
    EXPECT_TRUE(::frameOrderItems->lblNoItems->isHidden());
    EXPECT_EQ(::frameOrderItems->LastAddedItemShowId, uCommon::CurrentShowId);
}

TEST_F(Wiring, AProductPickInTheOrderPanelKeepsTheCommitBack)
{
    ASSERT_TRUE(AddATicket());
    CloseMessages();
    // The panel starts a pick on its own; the main window only sees it through the panel.
    ::frameOrderItems->SelectProductForProcessingModus = true;
    EXPECT_TRUE(w->frameOrderItems->PickingProduct());
    backend.ClearRequests();
    w->DoCommitWithPreChecks(false, false, false, false);
    QTest::qWait(50);
    ASSERT_EQ(MessageTexts().size(), 1);
    EXPECT_TRUE(MessageTexts()[0].startsWith(QStringLiteral("Kies een product voor korting")));
    EXPECT_TRUE(backend.Requests().empty());
    CloseMessages();
    ::frameOrderItems->EndProductPick();
    EXPECT_FALSE(w->frameOrderItems->PickingProduct());
}

TEST_F(Wiring, TheHistoryTabFetchesTodaysSalesAndOpensAChosenOrder)
{
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    backend.ClearRequests();
    w->SetActiveLeftTab(w->TabItemHistory);
    MemTable* history = ::frameOrderHistory->TableOrderHistory;
    ASSERT_TRUE(FakeWaitUntil([&] { return history->Active() && !history->IsEmpty() && Idle(); },
                              std::chrono::seconds(10)));
    EXPECT_EQ(RequestsTo("/GetOrderHistory"), 1);
    const int orderId = history->Record(0).AsInteger(QStringLiteral("OrderId"));
    ASSERT_GT(orderId, 0);

    // A chosen row loads its order into the sale.
    ASSERT_TRUE(::frameOrderHistory->OnOrderSelected);
    ::frameOrderHistory->OnOrderSelected(orderId);
    ASSERT_TRUE(FakeWaitUntil([&] { return dmMain->TableOrderId() == orderId && Idle(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(::frameOrderItems->Blocks().isEmpty());
    // The order number and status the main window writes reach the panel's labels.
    EXPECT_EQ(::frameOrderItems->tbOrderNr->text(), QString::number(orderId));
    EXPECT_FALSE(::frameOrderItems->lblStatusOrderText->text().isEmpty());
    EXPECT_EQ(::frameOrderItems->lblStatusOrderText->text(), w->frameOrderItems->StatusText);
}

TEST_F(Wiring, TheFinanceMenuEntryOpensTheCashBooks)
{
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    EXPECT_EQ(w->btnMenuFinanceAdmin->text(), QStringLiteral("Kassa opmaken"));
    // A dialog loads its list when it comes on screen.
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    backend.ClearRequests();
    w->MenuMainMultiView->show();
    w->btnMenuFinanceAdmin->click();
    EXPECT_TRUE(w->MenuMainMultiView->isHidden());
    TfrmCashBooks* books = OpenChild<TfrmCashBooks>();
    ASSERT_NE(books, nullptr);
    ASSERT_TRUE(FakeWaitUntil([&] { return books->TableCashbooks->Active() && !books->TableCashbooks->IsEmpty(); },
                              std::chrono::seconds(10)));
    EXPECT_EQ(RequestsTo("/GetCashbooks"), 1);
    books->DoCancel();
    QCoreApplication::processEvents();
    EXPECT_EQ(OpenChild<TfrmCashBooks>(), nullptr);
}

TEST_F(Wiring, TheSearchOpensWithTheCashiersTextAndReturnsAtOnce)
{
    ASSERT_TRUE(StartSession());
    CloseDialogs();
    bool done = false;
    w->ShowStandardSearchFlow(QStringLiteral("Jansen"), [&] { done = true; });
    EXPECT_TRUE(done);
    TfrmSearchVisitorsAndOpenOrders* search = OpenChild<TfrmSearchVisitorsAndOpenOrders>();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->tbSearchEdit->text(), QStringLiteral("Jansen"));
    search->DoCancel();
    QCoreApplication::processEvents();
}

// The dialogs and the actions pop-up the sale opens come from the real set as the work areas' own
// classes, and the actions frame's own close reaches the main window's callback.
TEST(RealWorkAreas, TheSaleDialogsAreTheRealOnes)
{
    TWorkAreaFactory f;
    InstallRealWorkAreas(f);
    TFormBase owner;
    owner.resize(1200, 900);
    const auto dialogOf = [](IWorkAreaDialog* area) { return area->Dialog(); };
    TDialogBase* payment = dialogOf(f.FrmPaymentTypes(&owner));
    EXPECT_NE(dynamic_cast<TfrmPaymentTypes*>(payment), nullptr);
    TDialogBase* bookback = dialogOf(f.FrmBookback(&owner));
    EXPECT_NE(dynamic_cast<TfrmBookback*>(bookback), nullptr);
    TDialogBase* note = dialogOf(f.FrmOrderNote(&owner));
    EXPECT_NE(dynamic_cast<TfrmOrderNote*>(note), nullptr);
    TDialogBase* info = dialogOf(f.FrmEventInfo(&owner));
    EXPECT_NE(dynamic_cast<TFrmEventInfo*>(info), nullptr);
    TDialogBase* capacity = dialogOf(f.FrmEditCapacity(&owner));
    EXPECT_NE(dynamic_cast<TfrmEditCapacity*>(capacity), nullptr);

    QWidget popup;
    IframeOrderDetailActions* actions = f.FrameOrderDetailActions(&owner, &popup);
    auto* frame = qobject_cast<TframeOrderDetailActions*>(actions->Widget());
    ASSERT_NE(frame, nullptr);
    int closed = 0;
    actions->DoClose = [&] { ++closed; };
    frame->DoClose();
    EXPECT_EQ(closed, 1);
    for (TDialogBase* d : {payment, bookback, note, info, capacity})
        delete d;
}
