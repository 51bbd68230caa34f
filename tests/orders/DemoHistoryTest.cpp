// The histories and the search against the demo venue: a sale of this run shows in the till's
// history and loads again from it; a name finds its visitor, who then loads into the sale.
#include "orders/history/uFormSearchVisitorsAndOpenOrders.h"
#include "orders/history/uFormVisitorOrderHisitory.h"
#include "orders/history/uFrameOrderHistory.h"
#include "tests/core/DemoSaleFixture.h"
#include "ui/TQGrids.h"
#include "ui/uFormBase.h"
#include "ui/uFrameBase.h"

#include <QApplication>

#include <map>

namespace {

class DemoHistory : public TDemoSaleFixture
{
protected:
    void SetUp() override
    {
        TDemoSaleFixture::SetUp();
        owner = std::make_unique<TFormBase>();
        owner->resize(1280, 800);
        owner->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
    }
    void TearDown() override
    {
        owner.reset();
        TDemoSaleFixture::TearDown();
    }

    bool Idle()
    {
        return WaitFor([] { return TRestExchangeQueue::PendingCount() == 0 && !TRestExchangeQueue::Busy(); });
    }

    // The grid row (from 1) whose first cell reads `text`; 0 when none does.
    static int RowOf(const TTQGrid* grid, const QString& text)
    {
        for (int row = 1; row < grid->RowCount(); ++row)
            if (grid->Cells(0, row) == text)
                return row;
        return 0;
    }

    std::unique_ptr<TFormBase> owner;
};

} // namespace

TEST_F(DemoHistory, TheTillHistoryListsTheSalesOfTheRunAndAClickLoadsOne)
{
    ASSERT_TRUE(AddTicket(101, 2));
    dm->SetHotPaymentTypeId(1);
    dm->TableOrderPaymentTypes->Open();
    dm->TableOrderPaymentTypes->AppendRecord({{"PaymentTypeId", 1}, {"Amount", QVariant::fromValue(Currency::FromDouble(50))}});
    const int orderId = dm->TableOrderId();
    const auto committed = Commit();
    ASSERT_TRUE(committed.has_value());
    ASSERT_FALSE(committed->HasError()) << committed->Message.toStdString();
    dm->ResetTillora(false, false, false);

    auto* frame = new TframeOrderHistory(owner.get(), owner->pnlBase);
    frame->resize(1200, 600);
    std::optional<TServerResult> loaded;
    frame->OnOrderSelected = [&](int id) { dm->OrderLoad(id, [&](const TServerResult& r) { loaded = r; }); };
    frame->Init();
    ASSERT_TRUE(Idle());
    const int row = RowOf(frame->TQGridHistory, QString::number(orderId));
    ASSERT_GT(row, 0);
    EXPECT_EQ(frame->TQGridHistory->Cells(4, row), "De Gruffalo");
    EXPECT_EQ(frame->TQGridHistory->Cells(2, row), "Bet.");   // paid in full: paid, not only authorised
    // Orders of other days are not in today's list.
    EXPECT_EQ(RowOf(frame->TQGridHistory, "4801"), 0);

    frame->TQGridHistoryCellClick(3, row);
    ASSERT_TRUE(WaitFor([&] { return loaded.has_value(); }));
    EXPECT_FALSE(loaded->HasError()) << loaded->Message.toStdString();
    EXPECT_EQ(dm->TableOrderId(), orderId);
    EXPECT_EQ(dm->TableOrderDetails->RecordCount(), 2);   // a line per ticket
    EXPECT_EQ(dm->OrderStatus(), 0);
    EXPECT_TRUE(dm->OrderIsPayed());
}

TEST_F(DemoHistory, ANameFindsItsVisitorWhoThenLoadsIntoTheSale)
{
    int chosen = 0;
    const int subscription = TMsg::Subscribe<TVisitorMessage>([&](const TVisitorMessage& m) { chosen = m.VisitorId; });
    QPointer<TfrmSearchVisitorsAndOpenOrders> dialog = TFormBase::ChildForm<TfrmSearchVisitorsAndOpenOrders>(owner.get());
    dialog->CustomShow("vries");
    ASSERT_TRUE(WaitFor([&] { return !dialog->LoadDataBusy(); }));
    EXPECT_EQ(RowOf(dialog->GridVisitors, "1001"), 1);
    EXPECT_EQ(dialog->GridVisitors->Cells(4, 1), "Vries, de");
    EXPECT_GT(RowOf(dialog->GridOrders, "4912"), 0);   // her reservation, still to be collected

    dialog->GridVisitorsCellClick(0, 1);
    TMsg::UnSubscribe<TVisitorMessage>(subscription);
    ASSERT_EQ(chosen, 1001);
    std::optional<TServerResult> loaded;
    dm->VisitorLoad(chosen, [&](const TServerResult& r) { loaded = r; });
    ASSERT_TRUE(WaitFor([&] { return loaded.has_value(); }));
    EXPECT_FALSE(loaded->HasError());
    EXPECT_EQ(dm->GetCurrentVisitorId(), 1001);

    // Her history: the collected order of last month and the reservation.
    TframeBase opener(owner.get(), owner->pnlBase);
    TFormVisitorOrderHistory* history = ShowVisitorOrderHistory(&opener);
    ASSERT_TRUE(Idle());
    QTest::qWait(10);
    EXPECT_GT(RowOf(history->GridHistory, "4801"), 0);
    EXPECT_GT(RowOf(history->GridHistory, "4912"), 0);
}

TEST_F(DemoHistory, AnotherVisitorOfTheSearchLoadsToo)
{
    QPointer<TfrmSearchVisitorsAndOpenOrders> dialog = TFormBase::ChildForm<TfrmSearchVisitorsAndOpenOrders>(owner.get());
    dialog->CustomShow("Jansen");
    ASSERT_TRUE(WaitFor([&] { return !dialog->LoadDataBusy(); }));
    ASSERT_EQ(RowOf(dialog->GridVisitors, "1002"), 1);
    std::optional<TServerResult> loaded;
    dm->VisitorLoad(1002, [&](const TServerResult& r) { loaded = r; });
    ASSERT_TRUE(WaitFor([&] { return loaded.has_value(); }));
    EXPECT_FALSE(loaded->HasError());
    EXPECT_EQ(dm->GetNameComplete().contains("Jansen"), true);
}

// Today's list (the frame opens on "Vandaag") holds what was paid today: the orders to load, paid
// before the run began, and today's till sale; not the orders of other days, nor one still being sold.
TEST_F(DemoHistory, TodaysListHoldsWhatWasPaidToday)
{
    auto* frame = new TframeOrderHistory(owner.get(), owner->pnlBase);
    frame->resize(1200, 600);
    frame->Init();
    ASSERT_TRUE(Idle());
    struct Case { const char* order; const char* status; };   // no status: not listed
    const Case cases[] = {
        {"4001", "Bet."}, {"4002", "Bet."}, {"4003", "Bet."}, {"4004", "Bet."}, {"4990", "Macht."},
        {"4005", nullptr},   // still being sold
        {"4985", nullptr},   // yesterday
        {"4801", nullptr},   // last month
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        const int row = RowOf(frame->TQGridHistory, QString::fromLatin1(c.order));
        ASSERT_EQ(row > 0, c.status != nullptr);
        if (row > 0)
            EXPECT_EQ(frame->TQGridHistory->Cells(2, row), QString::fromLatin1(c.status));
    }
}

// A sale paid in cash and with a wallet card loads with each payment named by its type: the wallet's
// payment reads "Cadeaubon".
TEST_F(DemoHistory, AWalletPaymentLoadsNamedByItsType)
{
    ASSERT_TRUE(AddTicket(101, 2));
    dm->SetHotPaymentTypeId(1);
    dm->TableOrderPaymentTypes->Open();
    dm->TableOrderPaymentTypes->AppendRecord({{"PaymentTypeId", 1}, {"Amount", QVariant::fromValue(Currency::FromDouble(25))}});
    dm->TableOrderPaymentTypes->AppendRecord({{"PaymentTypeId", 12}, {"Amount", QVariant::fromValue(Currency::FromDouble(25))},
                                              {"ExternalTypeId", 2}, {"ExternalRef1", "1000000001"}});
    const int orderId = dm->TableOrderId();
    const auto committed = Commit();
    ASSERT_TRUE(committed.has_value());
    ASSERT_FALSE(committed->HasError()) << committed->Message.toStdString();
    dm->ResetTillora(false, false, false);

    std::optional<TServerResult> loaded;
    dm->OrderLoad(orderId, [&](const TServerResult& r) { loaded = r; });
    ASSERT_TRUE(WaitFor([&] { return loaded.has_value(); }));
    ASSERT_FALSE(loaded->HasError()) << loaded->Message.toStdString();
    std::map<int, QString> named;
    for (dm->TableOrderPaymenttypesDone->First(); !dm->TableOrderPaymenttypesDone->Eof(); dm->TableOrderPaymenttypesDone->Next())
        named[dm->TableOrderPaymenttypesDone->Current().AsInteger("PaymentTypeId")] =
            dm->TableOrderPaymenttypesDone->Current().AsString("Name");
    EXPECT_EQ(named, (std::map<int, QString>{{1, "Contant"}, {12, "Cadeaubon"}}));
}

// The removal of an unpaid reservation moved no money: today's list shows it as a reservation's
// ("Res."), not as paid.
TEST_F(DemoHistory, TheRemovalOfAReservationIsNotListedAsPaid)
{
    dm->SetHotPaymentTypeId(uCommon::RESERVATION_ID);
    ASSERT_TRUE(AddTicket(101, 1));
    const int reservation = dm->TableOrderId();
    const auto committed = Commit();
    ASSERT_TRUE(committed.has_value());
    ASSERT_FALSE(committed->HasError()) << committed->Message.toStdString();
    ASSERT_EQ(dm->ReqCommitOrder->Current().AsInteger("TransactieStatus"), 2);
    dm->ResetTillora(false, false, false);

    std::optional<TServerResult> loaded;
    dm->OrderLoad(reservation, [&](const TServerResult& r) { loaded = r; });
    ASSERT_TRUE(WaitFor([&] { return loaded.has_value(); }));
    ASSERT_EQ(dm->OrderStatus(), 2);
    dm->OrderSelectAllItems(true, 0);
    dm->OrderCalcTotals();
    std::optional<int> removal;
    dm->OrderBookback(1, 1, [&](const TServerResult&, int id) { removal = id; }, false);
    ASSERT_TRUE(WaitFor([&] { return removal.has_value(); }));
    ASSERT_GT(*removal, 0);
    dm->ResetTillora(false, false, false);

    auto* frame = new TframeOrderHistory(owner.get(), owner->pnlBase);
    frame->resize(1200, 600);
    frame->Init();
    ASSERT_TRUE(Idle());
    const int row = RowOf(frame->TQGridHistory, QString::number(*removal));
    ASSERT_GT(row, 0);
    EXPECT_EQ(frame->TQGridHistory->Cells(2, row), "Res.");
    EXPECT_EQ(frame->TQGridHistory->Cells(7, row), "-1");
}
