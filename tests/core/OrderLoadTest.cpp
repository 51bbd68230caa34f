// Loading an order, deleting lines or the order, ticket states, ticket-type changes and the payments
// of an order, against the fake back end.
#include "core/uCommon.h"
#include "core/uDmMain.h"
#include "tests/core/OrderFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

const char* kOrderAnswer = R"({"orderId":900,"orderStatus":0,"OrderIsPayed":true,"note":"Rolstoelplek",
    "orderDetails":[
        {"OrderId":900,"OrderItemId":43,"TicketTypeId":101,"SalePrice":12.5,"Count":1,"IsChecked":true,"RoommapRow":"3","RoommapSeat":"12"},
        {"OrderId":900,"OrderItemId":42,"TicketTypeId":101,"SalePrice":12.5,"Count":1,"IsChecked":true,"TicketTaken":true},
        {"OrderId":900,"OrderItemId":41,"TicketTypeId":201,"SalePrice":5,"Count":1,"IsChecked":true,"IsProduct":true,"BookedBackIn":950},
        {"OrderId":900,"OrderItemId":40,"TicketTypeId":101,"SalePrice":12.5,"Count":1,"IsChecked":false}],
    "visitor":{"Id":4711,"Lastname":"Jansen"},
    "zkWalletCodes":[{"cardTypeName":"Wallet","code":"W-1","isUnitCard":false,"isWallet":true}],
    "passes":[{"id":3,"title":"Jaarpas","barcode":"P3"}],
    "paymentDetails":[{"Id":1,"Name":"Contant","Amount":37.5,"PaymentTypeId":1}],
    "orderInfo":[{"tilloraName":"Kassa Hal","AccountName":"Demo","Status":"0"}],
    "horecaTables":[]})";

// Also gathers every TNotificationItem published during a test in Notices, so tests can assert
// what the cashier was told.
class OrderLoadTest : public TOrderFixture
{
protected:
    void SetUp() override
    {
        TOrderFixture::SetUp();
        // The id is kept so TearDown removes exactly this subscription.
        const int id = TMsg::Subscribe<TNotificationItem>([this](const TNotificationItem& n) { Notices << n; });
        fNoticeId = id;
    }
    void TearDown() override
    {
        TMsg::UnSubscribe<TNotificationItem>(fNoticeId);
        TOrderFixture::TearDown();
    }

    // Starts OrderLoad and waits for its callback, which appends "callback" to Events so its place
    // after the TOrderIsLoaded message can be checked. On a timeout it returns empty and records a
    // non-fatal failure.
    std::optional<TServerResult> Load(int orderId)
    {
        std::optional<TServerResult> result;
        dm->OrderLoad(orderId, [&](const TServerResult& r) {
            result = r;
            Events << QStringLiteral("callback");
        });
        EXPECT_TRUE(WaitFor([&] { return result.has_value(); }));
        return result;
    }

    // The current order 900 with four lines; `checked` lists the lines that are checked.
    void SetLines(QList<int> checked, const char* extra = "")
    {
        // Status 3 is the header status that the locked-order cases in this file use.
        SetOrder(900, 3);
        QString lines;
        for (int id : {43, 42, 41, 40})
            lines += QStringLiteral(R"({"OrderId":900,"OrderItemId":%1,"IsChecked":%2%3},)")
                         .arg(id)
                         .arg(checked.contains(id) ? "true" : "false")
                         .arg(id == 42 ? QString::fromLatin1(extra) : QString());
        // Drops the comma after the last object so the array is valid JSON.
        lines.chop(1);
        Fill(dm->TableOrderDetails, ("[" + lines + "]").toUtf8().constData());
    }

    QList<TNotificationItem> Notices;
    int fNoticeId = 0;
};

TEST_F(OrderLoadTest, LoadFillsTheOrderTablesAndAnnouncesBeforeTheCallback)
{
    backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(kOrderAnswer));
    Watch<TOrderIsLoaded>(QStringLiteral("loaded"));
    const auto result = Load(900);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->HasError()) << result->Message.toStdString();
    // The TOrderIsLoaded message is expected ahead of the callback.
    EXPECT_EQ(Events, QStringList({"loaded", "callback"}));
    // OrderLoad sends the order number as an orderId request header, not in the path.
    EXPECT_EQ(backend.LastRequest().Header("orderId"), "900");

    const TRecordView header = dm->TableOrder->Current();
    EXPECT_EQ(header.AsInteger("Id"), 900);
    EXPECT_EQ(header.AsInteger("Status"), 0);
    EXPECT_TRUE(header.AsBoolean("IsPayed"));
    EXPECT_EQ(header.AsString("Note"), "Rolstoelplek");
    EXPECT_EQ(Column(dm->TableOrderDetails, "OrderItemId"), QList<int>({43, 42, 41, 40}));
    // Open lines keep the back end's check; taken and booked-back lines come unchecked.
    EXPECT_TRUE(Checked(dm->TableOrderDetails, 43));
    EXPECT_FALSE(Checked(dm->TableOrderDetails, 42));
    EXPECT_FALSE(Checked(dm->TableOrderDetails, 41));
    EXPECT_FALSE(Checked(dm->TableOrderDetails, 40));
    EXPECT_EQ(dm->TableVisitor->Current().AsInteger("Id"), 4711);
    EXPECT_EQ(dm->TableVisitorWallets->RecordCount(), 1);
    EXPECT_EQ(dm->TableVisitorPasses->RecordCount(), 1);
    EXPECT_EQ(dm->TableOrderPaymenttypesDone->RecordCount(), 1);
    EXPECT_EQ(dm->TableOrderDoneInfo->Current().AsString("tilloraName"), "Kassa Hal");
    EXPECT_TRUE(dm->tblHorecaTablesInOrder->Active());
    EXPECT_EQ(dm->CurrentTilloraMode, TTilloraMode::IsTeruggeboektAndNietAfgehaald);
    EXPECT_FALSE(dm->TableOrderDetails->ControlsDisabled());
    // A successful load that finds lines publishes no notification.
    EXPECT_TRUE(Notices.isEmpty());

    // Another order without a visitor does not keep this one's.
    backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(R"({"orderId":901,"orderStatus":3,
        "orderDetails":[{"OrderId":901,"OrderItemId":50}]})"));
    ASSERT_TRUE(Load(901).has_value());
    // An answer without a visitor member empties TableVisitor rather than keeping visitor 4711.
    EXPECT_EQ(dm->TableVisitor->RecordCount(), 0);
    EXPECT_EQ(dm->TableOrderId(), 901);
}

// The desk reads a loaded order as its answer gave it: a status the answer lacks is not known, not the
// 0 of a paid order that the row keeps for it; so every road (the mode, the card checks, the book back,
// the rebook) reads it alike.
TEST_F(OrderLoadTest, AStatusTheAnswerLacksIsNotKnownOnEveryRoad)
{
    struct TCase { const char* Name; const char* Answer; TOrderState State; };
    const TCase cases[] = {
        {"paid", R"({"orderId":901,"orderStatus":0,"OrderIsPayed":true,"orderDetails":[{"OrderId":901,"OrderItemId":1}]})",
         TOrderState::Committed},
        {"no status", R"({"orderId":901,"OrderIsPayed":false,"orderDetails":[{"OrderId":901,"OrderItemId":1}]})",
         TOrderState::NotKnown},
        // Paid, but its payments done cannot be read: not known as a whole, so nothing is settled by it.
        {"paid, its payments unreadable",
         R"({"orderId":901,"orderStatus":0,"OrderIsPayed":true,"orderDetails":[{"OrderId":901,"OrderItemId":1}],
             "paymentDetails":[{"Id":1,"Name":"Contant","Amount":"veel","PaymentTypeId":1}]})",
         TOrderState::NotKnown},
    };
    // Each case reloads order 901 over whatever the case before left behind, so a state carried
    // over from an earlier load would show here.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(c.Answer));
        ASSERT_TRUE(Load(901).has_value());
        ASSERT_EQ(dm->TableOrderId(), 901);
        // All four readings must agree: only Committed counts as paid and as a rebook of a sold
        // order, and NotKnown counts as neither.
        EXPECT_EQ(dm->DeskOrderState(), c.State);
        EXPECT_EQ(dm->LoadedOrderState(), c.State);
        EXPECT_EQ(dm->OrderIsPayed(), c.State == TOrderState::Committed);
        EXPECT_EQ(dm->RebookIsForSoldOrder(), c.State == TOrderState::Committed);
    }
}

// A state given in a form this program cannot read (a paid flag "misschien", a status "afgerond", a status
// it does not know) fails nothing else of the answer: the order opens with its lines and payments, reads
// "not known", its commit is held as in doubt (looked up and asked before anything goes), and the cashier
// reads what the server gave under a title of its own. Nothing of it is an error report.
TEST_F(OrderLoadTest, AnOrderWhoseStateCannotBeReadStillOpensAsNotKnown)
{
    // Said is the text the notice must quote back from the answer in each case.
    struct TCase { const char* Name; const char* State; const char* Said; };
    const TCase cases[] = {
        {"paid flag in words", R"("orderStatus":3,"OrderIsPayed":"misschien")", R"(OrderIsPayed "misschien")"},
        {"status in words", R"("orderStatus":"afgerond","OrderIsPayed":false)", R"(orderStatus "afgerond")"},
        {"a status not known here", R"("orderStatus":9)", "orderStatus 9"},
    };
    std::vector<TRestLog> logs;
    const int logId = TMsg::Subscribe<TRestLog>([&](const TRestLog& l) { logs.push_back(l); });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Forgets any commit in doubt and the whole order before each case, so
        // CommitOutcomeUnknown and the tables reflect this load only.
        dm->ForgetCommitsInDoubt();
        dm->OrderRemoveAllOrderInfo(false);
        Notices.clear();
        logs.clear();
        // The case's state members replace %1 between orderId and note; the first case, for
        // example, puts "orderStatus":3,"OrderIsPayed":"misschien" there.
        backend.On("GET", "/GetOrderDetails",
                   TFakeAnswer::Json(QStringLiteral(R"({"orderId":902,%1,"note":"Balkon",
                       "orderDetails":[{"OrderId":902,"OrderItemId":60,"TicketTypeId":101,"SalePrice":12.5,"Count":1},
                                       {"OrderId":902,"OrderItemId":61,"TicketTypeId":101,"SalePrice":12.5,"Count":1}],
                       "paymentDetails":[{"Id":1,"Name":"Contant","Amount":25,"PaymentTypeId":1}]})")
                                         .arg(QLatin1String(c.State))
                                         .toStdString()));
        const auto result = Load(902);
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->HasError()) << result->Message.toStdString();
        EXPECT_EQ(dm->TableOrderId(), 902);
        EXPECT_EQ(dm->TableOrder->Current().AsString("Note"), "Balkon");
        // Lines sent as 60, 61 read back as 61, 60, the same descending order in which order 900's
        // lines are kept.
        EXPECT_EQ(Column(dm->TableOrderDetails, "OrderItemId"), QList<int>({61, 60}));
        EXPECT_EQ(dm->TableOrderPaymenttypesDone->RecordCount(), 1);
        EXPECT_EQ(dm->DeskOrderState(), TOrderState::NotKnown);
        EXPECT_FALSE(dm->OrderIsPayed());
        EXPECT_TRUE(dm->CommitOutcomeUnknown()) << "the commit asks before anything goes";
        // Searches by caption, because this notice need not be the only one published.
        const auto told = std::find_if(Notices.begin(), Notices.end(), [](const TNotificationItem& n) {
            return n.Caption == QStringLiteral("Stand onbekend");
        });
        ASSERT_NE(told, Notices.end());
        EXPECT_EQ(told->NotificationType, TNotificationType::InformationPopUp);
        EXPECT_TRUE(told->msg.contains(QLatin1String(c.Said))) << told->msg.toStdString();
        EXPECT_TRUE(told->msg.contains(QStringLiteral("niet afgerond en niet verwijderd"))) << told->msg.toStdString();
        // No REST log line of the load may be flagged as an error, even though its state could not
        // be read.
        for (const TRestLog& l : logs)
            EXPECT_FALSE(l.IsError) << l.LogLine.toStdString();
    }
    TMsg::UnSubscribe<TRestLog>(logId);
}

TEST_F(OrderLoadTest, EmptyAnswerSaysNothingWasFound)
{
    // orderId 0 with no lines counts as nothing found.
    backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(R"({"orderId":0,"orderDetails":[]})"));
    const auto result = Load(12345);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(Notices.size(), 1);
    EXPECT_EQ(Notices[0].msg, "Niets gevonden");
    EXPECT_EQ(Notices[0].NotificationType, TNotificationType::Information);
    // No order was open before, so the header table stays empty.
    EXPECT_EQ(dm->TableOrder->RecordCount(), 0);
}

// A number that finds no order keeps the open order whole (header, lines, visitor, payments), so the
// next item still goes to it; an order found without lines (a table booking) is loaded.
TEST_F(OrderLoadTest, OnlyAnAnswerThatFoundAnOrderReplacesTheOpenOne)
{
    struct Case
    {
        const char* name;
        const char* answer;
        bool found;
    };
    // found follows the answer, not the number asked for: an answer with orderId 0 but with lines
    // still counts as found, and one with an order but no lines does too.
    const Case cases[] = {
        {"nothing found", R"({"orderId":0,"orderDetails":[]})", false},
        {"nothing found, no members", R"({})", false},
        {"a table booking without lines", R"({"orderId":4006,"orderStatus":0,"OrderIsPayed":true,"orderDetails":[],
            "horecaTables":[{"Id":21,"TableName":"Tafel 9","SeatCount":6,"SortOrder":1}]})", true},
        {"lines without an order number", R"({"orderId":0,"orderDetails":[{"OrderId":0,"OrderItemId":60}]})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from order 900 with lines, a visitor and one payment, so the test can
        // see whether the load replaced them.
        SetLines({43, 42});
        Fill(dm->TableVisitor, R"([{"Id":4711,"Lastname":"Jansen"}])");
        Fill(dm->TableOrderPaymentTypes, R"([{"Id":1,"PaymentTypeId":1,"Amount":12.5}])");
        Notices.clear();
        backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(c.answer));
        // The number asked for changes only the orderId header; the fake answers by method and
        // path.
        const auto result = Load(c.found ? 4006 : 5);
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->HasError());
        EXPECT_EQ(dm->OrderLoadFound(), c.found);
        if (c.found) {
            EXPECT_TRUE(Notices.isEmpty());
            EXPECT_NE(dm->TableOrderId(), 900);
            EXPECT_NE(Column(dm->TableOrderDetails, "OrderItemId"), QList<int>({43, 42, 41, 40}));
            continue;
        }
        ASSERT_EQ(Notices.size(), 1);
        EXPECT_EQ(Notices[0].msg, "Niets gevonden");
        EXPECT_EQ(dm->TableOrderId(), 900);
        EXPECT_EQ(dm->TableOrder->Current().AsInteger("Status"), 3);
        EXPECT_EQ(Column(dm->TableOrderDetails, "OrderItemId"), QList<int>({43, 42, 41, 40}));
        EXPECT_TRUE(Checked(dm->TableOrderDetails, 43));
        EXPECT_EQ(dm->TableVisitor->RecordCount(), 1);
        EXPECT_EQ(dm->TableOrderPaymentTypes->RecordCount(), 1);
    }
    // The table booking: its table came with it.
    backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(cases[2].answer));
    SetLines({43});
    ASSERT_TRUE(Load(4006).has_value());
    EXPECT_EQ(dm->TableOrderId(), 4006);
    EXPECT_EQ(dm->TableOrderDetails->RecordCount(), 0);
    // The horeca table in the answer is loaded along with the order.
    EXPECT_EQ(dm->tblHorecaTablesInOrder->RecordCount(), 1);
}

// The payments entered on the desk are the open order's: another order found starts with none of them
// (cash, PIN or card), whatever road opened it; the same order loaded again keeps them, and an answer
// that found nothing or failed leaves them with the order that stays.
TEST_F(OrderLoadTest, PaymentsEnteredForAnOrderNeverGoWithAnother)
{
    // Three entered payments: 12.50 + 8 + 5 = 25.50, the 2550 cents expected wherever the rows
    // stay.
    const char* entered = R"([{"Id":1,"PaymentTypeId":1,"Amount":12.5},{"Id":2,"PaymentTypeId":3,"Amount":8},
        {"Id":3,"PaymentTypeId":12,"Amount":5,"ExternalTypeId":2,"ExternalRef1":"1000000011","ExtenalIsComplete":true}])";
    struct Case
    {
        const char* name;
        TFakeAnswer answer;
        int load;
        int rowsAfter;
    };
    // rowsAfter is 0 when another order is found, with or without lines, and 3 when the same order
    // loads again, nothing is found, or the connection is dropped.
    const Case cases[] = {
        {"another order", TFakeAnswer::Json(R"({"orderId":901,"orderStatus":3,"orderDetails":[{"OrderId":901,"OrderItemId":50}]})"), 901, 0},
        {"another order without lines", TFakeAnswer::Json(R"({"orderId":902,"orderStatus":0,"OrderIsPayed":true,"orderDetails":[]})"), 902, 0},
        {"the same order again", TFakeAnswer::Json(R"({"orderId":900,"orderStatus":3,"orderDetails":[{"OrderId":900,"OrderItemId":43}]})"), 900, 3},
        {"nothing found", TFakeAnswer::Json(R"({"orderId":0,"orderDetails":[]})"), 5, 3},
        {"no answer", TFakeAnswer::Dropped(), 901, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLines({43, 42});
        Fill(dm->TableOrderPaymentTypes, entered);
        backend.On("GET", "/GetOrderDetails", c.answer);
        ASSERT_TRUE(Load(c.load).has_value());
        EXPECT_EQ(dm->TableOrderPaymentTypes->RecordCount(), c.rowsAfter);
        // Totals are recalculated from the payments table, so the sum reads zero once its rows are
        // gone.
        dm->OrderCalcTotals();
        EXPECT_EQ(dm->CurrentSumOrderPaymenTypes, c.rowsAfter ? Currency::FromCents(2550) : Currency());
    }
}

TEST_F(OrderLoadTest, NoFailedAnswerWritesAHeader)
{
    struct Case
    {
        const char* name;
        TFakeAnswer answer;
        bool cancel;
    };
    // Even a 400 answer that carries an order and lines must not replace the open order.
    const Case cases[] = {
        {"401", TFakeAnswer::Json(R"({"notification":5,"message":"De login gegevens zijn niet correct."})", 401), false},
        {"500", TFakeAnswer::Json(R"({"notification":2,"message":"Interne fout."})", 500), false},
        {"warning with 400", TFakeAnswer::Json(R"({"orderId":900,"orderStatus":0,"notification":3,"message":"x",
            "orderDetails":[{"OrderId":900,"OrderItemId":77}]})", 400), false},
        {"cancelled", TFakeAnswer::Json(kOrderAnswer), true},
    };
    // The loaded message is expected even for failed loads, still ahead of the callback.
    Watch<TOrderIsLoaded>(QStringLiteral("loaded"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLines({43});
        Events.clear();
        TFakeAnswer answer = c.answer;
        if (c.cancel)
            answer.Delay = std::chrono::milliseconds(500);
        backend.On("GET", "/GetOrderDetails", answer);
        std::optional<TServerResult> result;
        dm->OrderLoad(900, [&](const TServerResult& r) { result = r; Events << "callback"; });
        if (c.cancel)
            dm->ReqOrderDetails->RestRequest()->Cancel();
        ASSERT_TRUE(WaitFor([&] { return result.has_value(); }));
        EXPECT_TRUE(result->HasError());
        EXPECT_EQ(Events, QStringList({"loaded", "callback"}));
        EXPECT_TRUE(Notices.isEmpty());
        // A failed answer found no order: the open one stays, its header and lines as they were.
        EXPECT_EQ(dm->TableOrderId(), 900);
        EXPECT_EQ(dm->TableOrder->Current().AsInteger("Status"), 3);
        EXPECT_EQ(Column(dm->TableOrderDetails, "OrderItemId"), QList<int>({43, 42, 41, 40}));
        EXPECT_FALSE(dm->OrderLoadFound());
    }
}

TEST_F(OrderLoadTest, DeletingLinesOrTheWholeOrderTakesTheRightRoad)
{
    backend.On("POST", "/DiscardOrderItems", TFakeAnswer::Json(R"({"notification":4,"message":"",
        "orderDetails":[{"OrderId":900,"OrderItemId":43}],"capacitiesAvailable":[{"capacity":9}]})"));
    backend.On("POST", "/DiscardOrder", TFakeAnswer::Json(R"({"notification":4,"message":"",
        "capacitiesAvailable":[{"capacity":12}]})"));
    // CurrentShowId is sent as the activeShowId header of both discard calls.
    uCommon::CurrentShowId = 31;
    Watch<TOrderItemIsDeletedMessage>(QStringLiteral("lines deleted"));
    Watch<TOrderIsDeletedMessage>(QStringLiteral("order deleted"));

    struct Case
    {
        const char* name;
        QList<int> checked;
        int line;             // argument: 0 for the checked lines
        bool horecaTable;
        const char* path;
        const char* ids;      // includedOrderDetailIds, nullptr for the whole order
        bool deleted;
        const char* message;
    };
    const Case cases[] = {
        {"one line", {43, 42, 41, 40}, 41, false, "/DiscardOrderItems", "41", false, "lines deleted"},
        {"checked lines", {43, 40}, 0, false, "/DiscardOrderItems", "43,40", false, "lines deleted"},
        {"all lines", {43, 42, 41, 40}, 0, false, "/DiscardOrder", nullptr, true, "order deleted"},
        {"all lines with a table", {43, 42, 41, 40}, 0, true, "/DiscardOrderItems", "43,42,41,40", false,
         "lines deleted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLines(c.checked);
        Fill(dm->tblHorecaTablesInOrder, c.horecaTable ? R"([{"Id":5,"TableName":"T5"}])" : "[]");
        // Cleared so RequestCount sees only this case's request.
        backend.ClearRequests();
        Events.clear();
        std::optional<std::pair<bool, bool>> outcome;
        dm->OrderDeleteItems(c.line, [&](bool deleted, bool refused) {
            outcome = {deleted, refused};
            Events << "callback";
        });
        ASSERT_TRUE(WaitFor([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->first, c.deleted);
        EXPECT_FALSE(outcome->second);
        // Here the callback comes before the deleted message, the reverse of the order a load
        // uses.
        EXPECT_EQ(Events, QStringList({"callback", c.message}));
        ASSERT_EQ(backend.RequestCount(), 1u);
        const TFakeRequest r = backend.LastRequest();
        EXPECT_EQ(r.Path, c.path);
        EXPECT_EQ(r.Header("orderId"), "900");
        EXPECT_EQ(r.Header("activeShowId"), "31");
        if (c.ids)
            EXPECT_EQ(r.Header("includedOrderDetailIds"), c.ids);
        if (c.deleted) {
            // Only the capacities come back; the lines stay until the caller forgets the order.
            EXPECT_EQ(dm->TableOrderDetails->RecordCount(), 4);
            EXPECT_EQ(dm->TableCapacitiesAvailable->Current().AsInteger("capacity"), 12);
        } else {
            // After a line delete, the detail table holds only the lines the answer returned, here
            // 43.
            EXPECT_EQ(Column(dm->TableOrderDetails, "OrderItemId"), QList<int>({43}));
        }
    }
}

TEST_F(OrderLoadTest, LineWithAnUnselectedDiscountLineIsNotDeleted)
{
    backend.On("POST", "/DiscardOrderItems", TFakeAnswer::Json(R"({"notification":4,"orderDetails":[]})"));
    // Line 42 is the discount on line 40.
    SetLines({40}, R"(,"discountedDealId":40,"TicketTypeName":"Korting 10%")");
    std::optional<std::pair<bool, bool>> outcome;
    dm->OrderDeleteItems(0, [&](bool deleted, bool refused) { outcome = {deleted, refused}; });
    ASSERT_TRUE(outcome.has_value()) << "refused at once";
    EXPECT_EQ(*outcome, std::make_pair(false, true));
    ASSERT_EQ(Notices.size(), 1);
    EXPECT_EQ(Notices[0].NotificationType, TNotificationType::ErrorPopup);
    EXPECT_TRUE(Notices[0].msg.contains("Korting 10%"));
    // Gives the event loop 100 ms to show that no request went out later.
    QTest::qWait(100);
    EXPECT_EQ(backend.RequestCount(), 0u);

    outcome.reset();
    // With both the line and its discount checked, the delete is sent with ids 42,40 and nothing
    // is refused.
    SetLines({42, 40}, R"(,"discountedDealId":40)");
    dm->OrderDeleteItems(0, [&](bool deleted, bool refused) { outcome = {deleted, refused}; });
    ASSERT_TRUE(WaitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, std::make_pair(false, false));
    EXPECT_EQ(backend.LastRequest().Header("includedOrderDetailIds"), "42,40");
}

TEST_F(OrderLoadTest, FailedDeleteKeepsTheLinesAndTheOrder)
{
    backend.On("POST", "/DiscardOrderItems", TFakeAnswer::Json(R"({"notification":2,"message":"Mislukt."})", 500));
    backend.On("POST", "/DiscardOrder", TFakeAnswer::Json(R"({"notification":2,"message":"Mislukt."})", 500));
    // One checked line goes to /DiscardOrderItems and all four go to /DiscardOrder; a 500 from
    // either leaves the lines and the order as they were and reports neither deleted nor refused.
    for (const QList<int>& checked : {QList<int>{43}, QList<int>{43, 42, 41, 40}}) {
        SCOPED_TRACE(checked.size());
        SetLines(checked);
        std::optional<std::pair<bool, bool>> outcome;
        dm->OrderDeleteItems(0, [&](bool deleted, bool refused) { outcome = {deleted, refused}; });
        ASSERT_TRUE(WaitFor([&] { return outcome.has_value(); }));
        EXPECT_EQ(*outcome, std::make_pair(false, false)) << "no success reported";
        EXPECT_EQ(Column(dm->TableOrderDetails, "OrderItemId"), QList<int>({43, 42, 41, 40}));
        EXPECT_EQ(dm->TableOrderId(), 900);
    }
}

// The reset drops a locked order that is no table's bill; a table's bill (its tables listed with the
// order, or the booking just saved) leaves the desk untouched, and so does an order not locked.
TEST_F(OrderLoadTest, PendingLockedLinesAreDeletedOnlyForALockedOrderThatIsNoTablesBill)
{
    backend.On("POST", "/DiscardOrder", TFakeAnswer::Json(R"({"notification":4,"capacitiesAvailable":[]})"));
    backend.On("POST", "/DiscardOrderItems", TFakeAnswer::Json(R"({"notification":4,"orderDetails":[]})"));
    // bookingJustSaved is written to uCommon::CurrentHorecaTableOrderId. Only 900, the open
    // order's number, makes the order count as the booking just saved; 901 does not.
    struct Case { const char* name; int status; const char* tables; int bookingJustSaved; bool dropped; };
    const Case cases[] = {
        {"locked, no table", 3, "[]", 0, true},
        {"locked, on a table", 3, R"([{"Id":12,"TableName":"Tafel 2"}])", 0, false},
        {"locked, the booking just saved", 3, "[]", 900, false},
        {"locked, another order's booking saved", 3, "[]", 901, true},
        {"not locked", 0, "[]", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.ClearRequests();
        SetLines({});
        // SetLines already set status 3; this sets the case's status on the header.
        SetOrder(900, c.status);
        Fill(dm->tblHorecaTablesInOrder, c.tables);
        uCommon::CurrentHorecaTableOrderId = c.bookingJustSaved;
        std::optional<bool> deleted;
        dm->DeleteAllPendingLockedItems([&](bool d) { deleted = d; });
        ASSERT_TRUE(WaitFor([&] { return deleted.has_value(); }));
        EXPECT_EQ(*deleted, c.dropped);
        // A dropped order sends exactly one discard request on either path; a kept one sends none.
        EXPECT_EQ(Sent("/DiscardOrder").size() + Sent("/DiscardOrderItems").size(), c.dropped ? 1u : 0u);
        if (!c.dropped)
            EXPECT_EQ(Column(dm->TableOrderDetails, "OrderItemId"), QList<int>({43, 42, 41, 40})) << "the bill as it was";
    }
    // Resets the global so later tests start with no saved booking.
    uCommon::CurrentHorecaTableOrderId = 0;
}

TEST_F(OrderLoadTest, TicketStatusGoesForTheCheckedLinesOnly)
{
    backend.On("POST", "/TicketUpdate", TFakeAnswer::Json(R"({"notification":4,
        "orderDetails":[{"OrderId":900,"OrderItemId":43,"TicketTaken":true}]})"));
    // With no line checked, UpdateTicketStatus answers at once with not sent and an error result,
    // and sends nothing.
    SetLines({});
    std::optional<std::pair<bool, TServerResult>> outcome;
    const auto update = [&](TTicketSetStatusType status) {
        outcome.reset();
        dm->UpdateTicketStatus(status, [&](bool sent, const TServerResult& r) { outcome = {sent, r}; });
    };
    update(TTicketSetStatusType::SetIsTakenStatus);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->first);
    EXPECT_TRUE(outcome->second.HasError());
    QTest::qWait(100);
    EXPECT_EQ(backend.RequestCount(), 0u);

    SetLines({43, 41});
    update(TTicketSetStatusType::SetIsTakenStatus);
    ASSERT_TRUE(WaitFor([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->first);
    EXPECT_FALSE(outcome->second.HasError());
    const TFakeRequest r = backend.LastRequest();
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Header("orderId"), "900");
    // SetIsTakenStatus goes out as ticketSetStatusType 4; ResetBarcode, below, goes out as 3.
    EXPECT_EQ(r.Header("ticketSetStatusType"), "4");
    EXPECT_EQ(r.Header("includedOrderDetailIds"), "43,41");
    // The answer's lines replace the detail table, so only 43 remains.
    EXPECT_EQ(Column(dm->TableOrderDetails, "OrderItemId"), QList<int>({43}));

    backend.On("POST", "/TicketUpdate", TFakeAnswer::Json(R"({"notification":2,"message":"Niet gelukt."})", 500));
    SetLines({40});
    update(TTicketSetStatusType::ResetBarcode);
    ASSERT_TRUE(WaitFor([&] { return outcome.has_value(); }));
    // sent is true once a request has gone out, even though the server failed; the error leaves
    // all four lines in the table.
    EXPECT_TRUE(outcome->first) << "sent, with the error";
    EXPECT_EQ(outcome->second.Message, "Niet gelukt.");
    EXPECT_EQ(backend.LastRequest().Header("ticketSetStatusType"), "3");
    EXPECT_EQ(dm->TableOrderDetails->RecordCount(), 4);
}

TEST_F(OrderLoadTest, TicketTypeChangeSendsThePricesAndTellsTheWindowFirst)
{
    backend.On("GET", "/OrderItemUpdateTicketType", TFakeAnswer::Json(R"({"notification":4,
        "orderDetails":[{"OrderId":900,"OrderItemId":43,"TicketTypeId":103}]})"));
    SetLines({43});
    // OnTicketTypeChanged is expected to run before the completion callback.
    dm->OnTicketTypeChanged = [this] { Events << "changed"; };
    bool done = false;
    dm->UpdateTicketTypeInOrder(900, 43, 103, Currency::FromDouble(12.5), Currency::FromDouble(0.75),
                                TExternalType::Cineville, "CV-1", "ref 2", true, [&] {
                                    Events << "callback";
                                    done = true;
                                });
    ASSERT_TRUE(WaitFor([&] { return done; }));
    EXPECT_EQ(Events, QStringList({"changed", "callback"}));
    const TFakeRequest r = backend.LastRequest();
    // Amounts go out with two decimals (12.5 becomes 12.50, 0.75 stays 0.75), the flag as True,
    // externalRef2 percent-encoded (the space becomes %20), and ForcedKenmerkIds empty.
    const std::pair<const char*, const char*> expected[] = {
        {"orderItemId", "43"}, {"ticketTypeId", "103"}, {"salePrice", "12.50"}, {"bookingPrice", "0.75"},
        {"externalType", "51"}, {"externalRef1", "CV-1"}, {"externalRef2", "ref%202"}, {"isTicket", "True"},
        {"ForcedKenmerkIds", ""}, {"orderId", "900"}};
    for (const auto& [name, value] : expected)
        EXPECT_EQ(r.Header(name), value) << name;
    // The answer's single line replaces the table, so its new ticket type 103 is all that remains.
    EXPECT_EQ(Column(dm->TableOrderDetails, "TicketTypeId"), QList<int>({103}));
    EXPECT_FALSE(dm->TableOrderDetails->ControlsDisabled());
}

TEST_F(OrderLoadTest, PaymentTypesOfAnOrderFillTheirTable)
{
    backend.On("GET", "/GetPaymentTypes", TFakeAnswer::Json(R"({"paymentTypes":[
        {"PaymentTypeId":1,"Amount":20},{"PaymentTypeId":12,"Amount":5.5,"ExternalRef1":"GC-1"}]})"));
    std::optional<TServerResult> result;
    // The answer's payment types land in TableGetOrderPaymentTypes, a separate member from the
    // TableOrderPaymentTypes the desk enters, in the order the answer lists them.
    dm->GetPaymenttypesForOrder(900, [&](const TServerResult& r) { result = r; });
    ASSERT_TRUE(WaitFor([&] { return result.has_value(); }));
    EXPECT_EQ(backend.LastRequest().Header("orderId"), "900");
    EXPECT_EQ(Column(dm->TableGetOrderPaymentTypes, "PaymentTypeId"), QList<int>({1, 12}));
}

} // namespace
