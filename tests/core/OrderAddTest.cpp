// Adding lines to the current order against the fake back end: limits, day closure, the request, the
// new order header, error answers, the reservation fee and the price-change offer.
#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/uDmMain.h"
#include "tests/core/OrderFixture.h"
#include "tests/fakes/UnclearAnswers.h"
#include "tests/support/TimeZoneScope.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace {

// Holds what the add callback received. OrderItemId starts at -1 so a refusal's 0 shows the
// callback really ran.
struct TAdded
{
    TServerResult Result;
    int OrderItemId = -1;
    bool IsNewOrder = false;
};

// fLines is the fake back end's copy of order 777. AddAnswer grows it and OrderAnswer reports it,
// so a look-up after an add shows whatever that add left behind.
class OrderAddTest : public TOrderFixture
{
protected:
    void SetUp() override
    {
        TOrderFixture::SetUp();
        // The show start uses the same value as the "no show chosen" day-closure case, so no
        // closure refuses the adds in the other tests.
        uCommon::CurrentShowId = 31;
        uCommon::CurrentShowTitle = QStringLiteral("Hamlet");
        uCommon::CurrentShowStart = TClock::Now().addMonths(-2400);
        dm->CurrentStatusLoadIsTicket = true;
        // One rank, Id 4. Type 101 is the ticket (prio 1) and 202 the product (prio 2), which
        // AddAnswer marks as IsProduct.
        Fill(dm->TableRanks, R"([{"Id":4,"Name":"Rang 1","SortOrder":1}])");
        Fill(dm->TableTicketTypes, R"([
            {"Name":"Volwassene","SalePrice":12.5,"TicketTypeId":101,"RankId":4,"BookingPrice":0.75,"Tax":9,
             "Prio":1,"SortOrder":1,"PasId":0},
            {"Name":"Reserveringskosten","SalePrice":1.5,"TicketTypeId":202,"RankId":4,"BookingPrice":0,"Tax":21,
             "Prio":2,"SortOrder":9,"PasId":0}])");
        // Ticket type 101 becomes the current row, so every Add without an item of its own sends
        // that ticket.
        dm->TableTicketTypes->First();
        // This is the default handler; several tests replace it and later put it back.
        backend.On("POST", "/AddOrderItem", [this](const TFakeRequest& r) { return AddAnswer(r); });
    }

    // The back end: every item becomes a line of order 777, newest first.
    TFakeAnswer AddAnswer(const TFakeRequest& r)
    {
        // The body is the item JSON the desk sent; its ticketTypeId, count, salePrice and prio are
        // copied into the new line.
        const QJsonObject item = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).object();
        // Each line is prepended, so the lines read newest first. OrderItemId is 500 plus the
        // lines so far, so the first add makes 500 and the second makes 501.
        fLines.prepend(QJsonObject{{"OrderId", 777}, {"OrderItemId", 500 + int(fLines.size())},
                                   {"TicketTypeId", item["ticketTypeId"]}, {"Count", item["count"]},
                                   {"SalePrice", item["salePrice"]}, {"IsProduct", item["prio"].toInt() == 2},
                                   {"PriceIsEditable", fEditable}, {"IsChecked", true}});
        // The single capacity record is what the tests later find as one row in
        // TableCapacitiesAvailable.
        return TFakeAnswer::Json(QJsonDocument(QJsonObject{{"orderDetails", fLines},
                                                           {"capacitiesAvailable", QJsonArray{QJsonObject{{"capacity", 40}}}},
                                                           {"horecaTables", QJsonArray{}}})
                                     .toJson(QJsonDocument::Compact)
                                     .toStdString());
    }

    // GetOrderDetails of order 777 as the back end holds it now.
    TFakeAnswer OrderAnswer() const
    {
        // Status 3 and unpaid match what the header checks expect after the first add.
        return TFakeAnswer::Json(QJsonDocument(QJsonObject{{"orderId", 777}, {"orderStatus", 3}, {"OrderIsPayed", false},
                                                           {"note", ""}, {"orderDetails", fLines}})
                                     .toJson(QJsonDocument::Compact)
                                     .toStdString());
    }

    // The back end carries the add out (or not) and answers `answer`.
    void AnswerAddWith(const TFakeAnswer& answer, bool carriedOut)
    {
        // When carriedOut is set, the back end still records the line, but the desk receives
        // `answer` instead. This is how an answer lost after the work was done is staged.
        backend.On("POST", "/AddOrderItem", [this, answer, carriedOut](const TFakeRequest& r) {
            if (carriedOut)
                AddAnswer(r);
            return answer;
        });
    }

    // Adds and waits for the callback when the request went out.
    std::optional<TAdded> Add(int count, const QString& seats = {}, std::optional<TOrderItem> item = std::nullopt,
                              bool* started = nullptr)
    {
        // The callback writes `out` by reference. A refusal has already called it by the time
        // OrderAddItem returns, which the tests rely on when nothing was sent.
        std::optional<TAdded> out;
        const bool sent = dm->OrderAddItem(count, seats, [&](const TServerResult& r, int line, bool isNew) {
            out = TAdded{r, line, isNew};
            // Logging "callback" lets tests check it comes before the "added" message.
            Events << QStringLiteral("callback");
        }, item);
        if (started)
            *started = sent;
        // Waiting happens only when a request went out; a refusal has already filled `out`.
        if (sent)
            EXPECT_TRUE(WaitFor([&] { return out.has_value(); }));
        return out;
    }

    // The back end's lines of order 777, newest first. It persists across the loop iterations of a
    // test unless a test resets it.
    QJsonArray fLines;
    // This is copied into each new line's PriceIsEditable and is read by the price-change test.
    bool fEditable = false;
};

// The limit is 300 items with a room map and 500 without. Checked lines plus count may not exceed
// it: 298 + 2 = 300 goes out, 298 + 3 = 301 is refused with the map but sent without it, and 500 +
// 1 is refused. A count of 0 or below is refused first.
TEST_F(OrderAddTest, CountBelowOneAndTheItemLimitAreRefusedWithoutSending)
{
    struct Case
    {
        bool roomMap;
        int checkedLines;
        int count;
        bool sent;
        const char* text;   // expected refusal, nullptr when sent
    };
    const Case cases[] = {
        {true, 298, 2, true, nullptr},
        {true, 298, 3, false, "U kunt maximaal 300 kaarten/producten per transactie aanslaan."},
        {false, 298, 3, true, nullptr},
        {false, 500, 1, false, "U kunt maximaal 500 kaarten/producten per transactie aanslaan."},
        {false, 0, 0, false, "Kies minstens 1 kaart of product."},
        {false, 0, -2, false, "Kies minstens 1 kaart of product."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.roomMap << " " << c.checkedLines << " + " << c.count);
        // This switches the member's room map, which decides the limit checked on the next line.
        SetMember(c.roomMap ? R"([{"HasRoommap":true}])" : R"([{"HasRoommap":false}])");
        EXPECT_EQ(dm->OrderMaxItems(), c.roomMap ? 300 : 500);
        // This stands in for the lines already checked in the order, which count toward the limit.
        dm->CurrentCountSelectedOrderDetails = c.checkedLines;
        // Requests are cleared so that Sent counts only this case.
        backend.ClearRequests();
        bool started = false;
        const auto added = Add(c.count, {}, std::nullopt, &started);
        EXPECT_EQ(started, c.sent);
        ASSERT_TRUE(added.has_value());
        if (c.sent) {
            EXPECT_EQ(Sent("/AddOrderItem").size(), 1u);
            continue;
        }
        EXPECT_EQ(added->Result.NotificationType(), TNotificationType::Error);
        EXPECT_EQ(added->Result.Message, c.text);
        EXPECT_EQ(added->OrderItemId, 0);
        EXPECT_FALSE(added->IsNewOrder);
        EXPECT_TRUE(Sent("/AddOrderItem").empty());
    }

    // Without a chosen ticket type there is nothing to add.
    dm->CurrentCountSelectedOrderDetails = 0;
    // With the ticket-type table closed there is no current type to add.
    dm->TableTicketTypes->Close();
    backend.ClearRequests();
    // It starts at true, so expecting false proves that Add wrote it.
    bool started = true;
    const auto added = Add(1, {}, std::nullopt, &started);
    EXPECT_FALSE(started);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->Result.Message, "Kies eerst een tickettype.");
    EXPECT_TRUE(Sent("/AddOrderItem").empty());
}

// The refusal names the moment the sale closed, 05:00 by the wall clock on the day after the show's
// day, also on the night the clock goes forward (Sunday 29 March 2026, 02:00 becomes 03:00).
TEST_F(OrderAddTest, DayClosureFallsAtFiveTheNextMorningUnlessTheRoleLiftsIt)
{
    // Wall-clock times below are read in this zone, so the closure moment and the skipped hour are
    // taken as local time.
    TTimeZoneScope zone("Europe/Amsterdam");
    struct Case
    {
        const char* Name;
        QDateTime showStart;
        QDateTime now;
        bool role;
        bool noShow;
        QDateTime closed;   // none: the line is sent
    };
    const QDateTime tuesday(QDate(2026, 3, 10), QTime(20, 0));
    const QDateTime springSaturday(QDate(2026, 3, 28), QTime(20, 0));
    // At 05:00 exactly the add still goes out; one minute later it is refused and the message
    // names 05:00. The role lifts the closure, and with no show chosen there is no closure. In the
    // clock-change case, 05:30 is past closure and the message still names 05:00.
    const Case cases[] = {
        {"05:00 the next day", tuesday, QDateTime(QDate(2026, 3, 11), QTime(5, 0)), false, false, {}},
        {"a minute later", tuesday, QDateTime(QDate(2026, 3, 11), QTime(5, 1)), false, false,
         QDateTime(QDate(2026, 3, 11), QTime(5, 0))},
        {"a minute later, with the role", tuesday, QDateTime(QDate(2026, 3, 11), QTime(5, 1)), true, false, {}},
        {"no show chosen", tuesday, QDateTime(QDate(2026, 3, 20), QTime(12, 0)), false, true, {}},
        {"the clock went forward that night", springSaturday, QDateTime(QDate(2026, 3, 29), QTime(5, 30)), false,
         false, QDateTime(QDate(2026, 3, 29), QTime(5, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Fixes the program clock at this case's moment for the rest of the iteration.
        TClockOverride clock(c.now);
        uCommon::CurrentShowStart = c.noShow ? c.now.addMonths(-2400) : c.showStart;
        // The role name is given in mixed case, so this case passes only if the role check ignores
        // case.
        if (c.role)
            SetRoles({"Sale", "booktICKetsbeyonddayclosure"});
        else
            SetRoles({"Sale"});
        backend.ClearRequests();
        bool started = false;
        const auto added = Add(1, {}, std::nullopt, &started);
        // A request goes out exactly when the case has no closure moment.
        EXPECT_EQ(started, !c.closed.isValid());
        ASSERT_TRUE(added.has_value());
        EXPECT_EQ(Sent("/AddOrderItem").size(), c.closed.isValid() ? 0u : 1u);
        if (c.closed.isValid()) {
            EXPECT_EQ(added->Result.NotificationType(), TNotificationType::Error);
            // The expected text is built with the program's own ShowMomentText, so only the moment
            // is compared, not its formatting.
            EXPECT_EQ(added->Result.Message, "U kunt niet bestellen na " + Helpers::ShowMomentText(c.closed));
        }
    }
}

TEST_F(OrderAddTest, RequestCarriesTheItemAsBodyAndTheSaleInHeaders)
{
    // A waiting-list member, the waiting-list payment type, a named visitor and the by-name mode.
    // Each shows up in one of the sale headers checked below.
    SetMember(R"([{"HasWaitingList":true}])");
    dm->SetHotPaymentTypeId(uCommon::WAITINGLIST_ID);
    Fill(dm->TableVisitor, R"([{"Id":4711,"Lastname":"Jansen"}])");
    dm->CurrentTilloraMode = TTilloraMode::VerkopenOpNaam;

    // Two tickets with two seats, so the seat check passes and the request goes out.
    ASSERT_TRUE(Add(2, QStringLiteral("12,13")).has_value());
    const auto sent = Sent("/AddOrderItem");
    ASSERT_EQ(sent.size(), 1u);
    const TFakeRequest& r = sent[0];
    EXPECT_EQ(r.Method, "POST");
    // orderId is 0 because no order exists yet. productPrice is count times sale price: 2 × 12.5 =
    // 25. The other values come from ticket type 101 and the show set in SetUp.
    EXPECT_EQ(r.Body,
              R"({"orderId":0,"count":2,"ticketTypeId":101,"rankId":4,"productPrice":25,"salePrice":12.5,)"
              R"("bookPrice":0.75,"bTW":9,"sortOrder":1,"ticketname":"Volwassene","prio":1,"showId":31,)"
              R"("showTitle":"Hamlet","extraInfo":"","capacityIsUnlimited":false,"doUpdateExisting":false,)"
              R"("orgOrderDetailId":0,"externalTypeId":0,"externalRef1":"","externalRef2":"","discountedDealId":0,)"
              R"("discountedDealIdPercentage":0,"revenueType":0,"pasId":0,"isShopProduct":false})");
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    EXPECT_EQ(r.Header("TilloraMode"), "VerkopenOpNaam");
    EXPECT_EQ(r.Header("VisitorId"), "4711");
    EXPECT_EQ(r.Header("SeatsIdCsv"), "12,13");
    // The PromoCodes header is present even with no codes; its value is empty.
    EXPECT_TRUE(r.HasHeader("PromoCodes"));
    EXPECT_EQ(r.Header("PromoCodes"), "");
    // "True" follows from the waiting-list payment type set above.
    EXPECT_EQ(r.Header("IsWaitingList"), "True");

    // The sale's headers follow the session's, in their declared order.
    std::vector<std::string> names;
    // Only the sale's own headers are kept, so the session's headers do not affect the order
    // compared.
    for (const auto& n : r.HeaderNames())
        if (n == "TilloraMode" || n == "VisitorId" || n == "SeatsIdCsv" || n == "PromoCodes" || n == "IsWaitingList")
            names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{"TilloraMode", "VisitorId", "SeatsIdCsv", "PromoCodes", "IsWaitingList"}));

    // Without a visitor and with another payment type.
    dm->TableVisitor->Close();
    dm->SetHotPaymentTypeId(1);
    ASSERT_TRUE(Add(1).has_value());
    const TFakeRequest second = Sent("/AddOrderItem").back();
    EXPECT_EQ(second.Header("VisitorId"), "0");
    EXPECT_EQ(second.Header("IsWaitingList"), "False");
    EXPECT_EQ(second.Header("SeatsIdCsv"), "");
}

TEST_F(OrderAddTest, SeatListWithAnythingButDigitsAndCommasIsRefusedBeforeSending)
{
    // Each list has something other than digits and commas: a space, a semicolon, a line break
    // with header text, a letter, or a percent sign.
    for (const char* seats : {"12, 13", "12;13", "12\r\nX-Evil: 1", "A1", "%31"}) {
        SCOPED_TRACE(seats);
        bool started = true;
        const auto added = Add(1, QString::fromLatin1(seats), std::nullopt, &started);
        EXPECT_FALSE(started);
        ASSERT_TRUE(added.has_value());
        EXPECT_TRUE(added->Result.HasError());
        EXPECT_EQ(added->Result.Message, "De gekozen stoelen zijn ongeldig. Kies de stoelen opnieuw.");
    }
    // Checked after the loop: none of the five lists produced a request.
    EXPECT_TRUE(Sent("/AddOrderItem").empty());
}

TEST_F(OrderAddTest, FirstAnswerCreatesTheLockedOrderAndLaterItemsCarryItsId)
{
    // Watch appends "added" to Events when the message is published, so the order against
    // "callback" can be checked.
    Watch<TOrderItemAddedMessage>(QStringLiteral("added"));
    std::optional<TOrderItemAddedMessage> message;
    // The subscription captures the message's content; it is removed at the end of the test.
    const int id = TMsg::Subscribe<TOrderItemAddedMessage>([&](const TOrderItemAddedMessage& m) { message = m; });

    // With orderId 0 the back end creates order 777, and this first line gets id 500.
    const auto first = Add(2);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->Result.HasError()) << first->Result.Message.toStdString();
    EXPECT_TRUE(first->IsNewOrder);
    EXPECT_EQ(first->OrderItemId, 500);
    ASSERT_EQ(dm->TableOrder->RecordCount(), 1);
    const TRecordView header = dm->TableOrder->Current();
    EXPECT_EQ(header.AsInteger("Id"), 777);
    EXPECT_EQ(header.AsInteger("Status"), 3);
    EXPECT_FALSE(header.AsBoolean("PinConfirmed"));
    EXPECT_FALSE(header.AsBoolean("IsPayed"));
    EXPECT_EQ(dm->TableCapacitiesAvailable->RecordCount(), 1);
    // The detail table's controls are enabled again once the add has settled.
    EXPECT_FALSE(dm->TableOrderDetails->ControlsDisabled());
    EXPECT_EQ(Events, QStringList({"callback", "added"}));
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->TicketTypeId, 101);
    EXPECT_EQ(message->Name, "Volwassene");

    // A shop item with an order id of its own goes with the current order's.
    TOrderItem shop;
    shop.OrderId = 12;
    shop.TicketTypeId = 202;
    shop.Count = 1;
    shop.Prio = 2;
    shop.IsShopProduct = true;
    const auto second = Add(1, {}, shop);
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->IsNewOrder);
    EXPECT_EQ(second->OrderItemId, 501);
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(Sent("/AddOrderItem").back().Body))["orderId"].toInt(),
              777);
    // Newest first, as AddAnswer builds the lines.
    EXPECT_EQ(Column(dm->TableOrderDetails, "OrderItemId"), QList<int>({501, 500}));
    EXPECT_TRUE(message->IsShopProduct);
    TMsg::UnSubscribe<TOrderItemAddedMessage>(id);
}

TEST_F(OrderAddTest, RefusalKeepsTheShownLinesUnlessItNamesThemAndStillAnnouncesTheItemAfterTheCallback)
{
    ASSERT_TRUE(Add(1).has_value());
    ASSERT_EQ(dm->TableOrderDetails->RecordCount(), 1);
    Watch<TOrderItemAddedMessage>(QStringLiteral("added"));

    struct Case
    {
        const char* name;
        TFakeAnswer answer;
    };
    const Case cases[] = {
        {"500 in the back end's words", TFakeAnswer::Json(R"({"notification":2,"message":"Interne fout."})", 500)},
        {"409 with lines", TFakeAnswer::Json(R"({"notification":2,"message":"Uitverkocht.",
            "orderDetails":[{"OrderId":777,"OrderItemId":600}]})", 409)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixed answer replaces the default handler, so the back end records nothing for these
        // adds.
        backend.On("POST", "/AddOrderItem", c.answer);
        Events.clear();
        const auto added = Add(1);
        ASSERT_TRUE(added.has_value());
        EXPECT_TRUE(added->Result.HasError());
        // Even a refusal publishes the "added" message, and it comes after the callback.
        EXPECT_EQ(Events, QStringList({"callback", "added"}));
        EXPECT_EQ(dm->TableCapacitiesAvailable->RecordCount(), 1);
        EXPECT_FALSE(dm->TableOrderDetails->ControlsDisabled());
        // The refusal keeps the desk on order 777.
        EXPECT_EQ(dm->TableOrderId(), 777);
        // A refusal settles the add: nothing is looked up.
        EXPECT_TRUE(Sent("/GetOrderDetails").empty());
    }
    // A refusal that carries lines still shows them.
    EXPECT_EQ(Column(dm->TableOrderDetails, "OrderItemId"), QList<int>({600}));
}

// Only answers whose meaning is Unknown are taken. Each is tried once where the back end did make
// the line and once where it did not.
TEST_F(OrderAddTest, EachUnclearAnswerToAnAddIsLookedUpAndTheDeskShowsWhatTheBackEndHolds)
{
    // The look-up answers from fLines, so it shows whether the unclear add was carried out.
    backend.On("GET", "/GetOrderDetails", [this](const TFakeRequest&) { return OrderAnswer(); });
    for (const auto& c : ExchangeAnswerCases(BackendRefusal(), TFakeAnswer::Json("{}"))) {
        if (c.Meaning != TAnswerMeaning::Unknown)
            continue;
        for (const bool carriedOut : {true, false}) {
            SCOPED_TRACE(c.Name + (carriedOut ? " carried out" : " not carried out"));
            // The order holds one line, shown at the desk.
            dm->ResetTillora(false, false, false);
            // Clears the back end's lines, and the next line puts back the default handler that
            // AnswerAddWith replaced in the previous run.
            fLines = QJsonArray{};
            backend.On("POST", "/AddOrderItem", [this](const TFakeRequest& r) { return AddAnswer(r); });
            ASSERT_TRUE(Add(1).has_value());
            ASSERT_EQ(Column(dm->TableOrderDetails, "OrderItemId"), QList<int>({500}));

            AnswerAddWith(c.Answer, carriedOut);
            backend.ClearRequests();
            const auto added = Add(1);
            ASSERT_TRUE(added.has_value());
            // The order was looked up after the add, before anything else went out.
            std::vector<std::string> paths;
            // All requests are collected in order, not just those to one path.
            for (const auto& r : backend.Requests())
                paths.push_back(r.Path);
            // Exactly one add and one look-up, in that order, with nothing in between or after.
            EXPECT_EQ(paths, (std::vector<std::string>{"/AddOrderItem", "/GetOrderDetails"}));
            // The desk shows the lines the back end holds.
            EXPECT_EQ(Column(dm->TableOrderDetails, "OrderItemId"),
                      carriedOut ? QList<int>({501, 500}) : QList<int>({500}));
            // If the look-up finds the new line, the add counts as a success; otherwise it is an
            // error.
            EXPECT_EQ(added->Result.HasError(), !carriedOut);
            EXPECT_FALSE(dm->TableOrderDetails->ControlsDisabled());
            EXPECT_EQ(dm->TableOrderId(), 777);
            // Settled: the next tap goes out once, with nothing looked up first.
            EXPECT_FALSE(dm->OrderAddInDoubt());
            // The default handler is put back so the next tap gets a clear answer.
            backend.On("POST", "/AddOrderItem", [this](const TFakeRequest& r) { return AddAnswer(r); });
            backend.ClearRequests();
            ASSERT_TRUE(Add(1).has_value());
            // One add and no look-up show that the doubt was settled by the earlier look-up.
            EXPECT_EQ(Sent("/AddOrderItem").size(), 1u);
            EXPECT_TRUE(Sent("/GetOrderDetails").empty());
        }
    }
}

TEST_F(OrderAddTest, AnAddWhoseLookUpFailedIsLookedUpAgainBeforeTheNextTapAndNeverSentTwice)
{
    ASSERT_TRUE(Add(1).has_value());
    AnswerAddWith(TFakeAnswer::Dropped(), true);
    backend.On("GET", "/GetOrderDetails", TFakeAnswer::Text("<html>502</html>", 502, "text/html"));
    const auto lost = Add(1);
    ASSERT_TRUE(lost.has_value());
    EXPECT_TRUE(lost->Result.HasError());
    EXPECT_TRUE(dm->OrderAddInDoubt());
    // With the look-up failed, the desk still shows only the line it knew.
    EXPECT_EQ(Column(dm->TableOrderDetails, "OrderItemId"), QList<int>({500}));

    // The next tap: the look-up now finds the line; nothing goes out again.
    backend.On("GET", "/GetOrderDetails", [this](const TFakeRequest&) { return OrderAnswer(); });
    // Requests are cleared, so the checks below count only what the next tap sends.
    backend.ClearRequests();
    bool started = false;
    const auto again = Add(1, {}, std::nullopt, &started);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(Sent("/AddOrderItem").empty());
    EXPECT_EQ(Sent("/GetOrderDetails").size(), 1u);
    EXPECT_EQ(Column(dm->TableOrderDetails, "OrderItemId"), QList<int>({501, 500}));
    EXPECT_FALSE(dm->OrderAddInDoubt());
    // Two back-end lines prove the lost add was carried out once and never sent again.
    EXPECT_EQ(fLines.size(), 2);
}

TEST_F(OrderAddTest, NoCommitOfAnOrderWhoseAddIsInDoubtUntilTheOrderIsLoadedAgain)
{
    ASSERT_TRUE(Add(1).has_value());
    // The back end makes the line but answers with an empty object, and the look-up is dropped, so
    // order 777 stays in doubt.
    AnswerAddWith(TFakeAnswer::Json("{}"), true);
    backend.On("GET", "/GetOrderDetails", TFakeAnswer::Dropped());
    ASSERT_TRUE(Add(1).has_value());
    ASSERT_TRUE(dm->OrderAddInDoubtFor(777));

    backend.ClearRequests();
    std::optional<TServerResult> commit;
    // The commit is refused by the desk itself; the check below finds no CommitOrder request.
    dm->OrderCommit(false, false, false, false, [&](const TServerResult& r) { commit = r; });
    ASSERT_TRUE(WaitFor([&] { return commit.has_value(); }));
    EXPECT_TRUE(commit->HasError());
    // The refusal text points at the last added line.
    EXPECT_TRUE(commit->Message.contains(QStringLiteral("laatst toegevoegde regel"))) << commit->Message.toStdString();
    EXPECT_TRUE(Sent("/CommitOrder").empty());

    // The cashier loads the order again: it shows what the back end holds, and the doubt is settled.
    backend.On("GET", "/GetOrderDetails", [this](const TFakeRequest&) { return OrderAnswer(); });
    std::optional<TServerResult> loaded;
    // Loading the order again reads the back end's lines and clears the doubt.
    dm->OrderLoad(777, [&](const TServerResult& r) { loaded = r; });
    ASSERT_TRUE(WaitFor([&] { return loaded.has_value(); }));
    EXPECT_EQ(Column(dm->TableOrderDetails, "OrderItemId"), QList<int>({501, 500}));
    EXPECT_FALSE(dm->OrderAddInDoubt());
}

// A first add that was on its way when the program stopped is in the book the next start reads; the
// reset of the new session leaves it, and the next first add looks it up before anything goes out: the
// cart it made opens on the desk and no second one is started. It is a doubt like any other, also while
// its look-up runs: no road that asks the book takes it for an add still on its way.
TEST_F(OrderAddTest, AFirstAddOfAnEarlierRunIsLookedUpAtTheNextFirstAdd)
{
    // The account name matches AccountNameSold below, so order 777 counts as this desk's cart.
    Fill(dm->TableAccount, R"([{"name":"Demo Kassamedewerker"}])");
    fLines = QJsonArray{QJsonObject{{"OrderId", 777}, {"OrderItemId", 500}, {"TicketTypeId", 101}, {"Count", 1},
                                    {"SalePrice", 12.5}, {"IsChecked", true}}};
    backend.On("GET", "/GetOrderDetails", [this](const TFakeRequest&) { return OrderAnswer(); });
    // The history lists 777 as one cart of this account under construction.
    backend.On("GET", "/GetOrderHistory", TFakeAnswer::Json(R"({"orderHistory":[
        {"OrderId":777,"Status":3,"AccountNameSold":"Demo Kassamedewerker"}]})"));
    backend.SlowDown("GET", "/GetOrderHistory", std::chrono::milliseconds(300));
    // The book as the earlier run left it on disk: the add kept before it went out, no answer come.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The book is written to its own temporary file, so no real book is touched.
    const QString file = dir.filePath(QStringLiteral("RequestsInDoubt.json"));
    {
        // A first add (order 0) for ticket type 101 with no known lines and no carts before it. It
        // is marked under way and sent 20 seconds ago.
        const QJsonObject earlier{{"id", "add-1"},
                                  {"request", "AddOrderItem"},
                                  {"member", dm->DoubtMember()},
                                  {"subject", QJsonObject{{"order", 0}}},
                                  {"carried", QJsonObject{{"ticketTypeId", 101}, {"ticketname", "Volwassene"},
                                                          {"knownLines", QJsonArray{}}}},
                                  {"before", QJsonObject{{"carts", QJsonArray{}}}},
                                  {"sentAt", TClock::Now().toUTC().addSecs(-20).toString(Qt::ISODateWithMs)},
                                  {"underWay", true}};
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(QJsonObject{{"requestsInDoubt", QJsonArray{earlier}}}).toJson());
    }
    // The desk reads the book; the one entry must be there before the reset.
    dm->Doubts().Open(file);
    ASSERT_EQ(dm->Doubts().Doubts().size(), 1);

    // Resets the session and empties the desk. The doubt from the book must survive this.
    dm->ResetTillora(false, false, false);
    dm->TableOrder->Close();
    dm->TableOrderDetails->EmptyDataSet();
    ASSERT_TRUE(dm->OrderAddInDoubt());
    backend.ClearRequests();
    std::optional<TAdded> added;
    // OrderAddItem is called directly rather than through Add, so the test can check the doubt
    // while the look-up is still running.
    ASSERT_TRUE(dm->OrderAddItem(1, {}, [&](const TServerResult& r, int line, bool isNew) { added = TAdded{r, line, isNew}; },
                                 std::nullopt));
    // The carts before this add are read, then the earlier add is looked up.
    ASSERT_TRUE(WaitFor([&] { return Sent("/GetOrderHistory").size() == 2; }));
    // While the look-up is still running, the add is still in doubt.
    EXPECT_TRUE(dm->OrderAddInDoubt()) << "in doubt while its look-up runs";
    ASSERT_TRUE(WaitFor([&] { return added.has_value(); }));
    // The earlier add is taken as having made order 777, so no second add goes out.
    EXPECT_TRUE(Sent("/AddOrderItem").empty()) << added->Result.Message.toStdString();
    EXPECT_EQ(Sent("/GetOrderHistory").size(), 2u);
    EXPECT_EQ(dm->TableOrderId(), 777);
    EXPECT_EQ(Column(dm->TableOrderDetails, "OrderItemId"), QList<int>({500}));
    EXPECT_FALSE(dm->OrderAddInDoubt());
    // Once settled, the entry is gone from the book.
    EXPECT_TRUE(dm->Doubts().Doubts().isEmpty());
}

TEST_F(OrderAddTest, ANewOrderWhoseAddAnswerWasLostIsFoundAmongTheDesksOrdersUnderConstruction)
{
    Fill(dm->TableAccount, R"([{"name":"Demo Kassamedewerker"}])");
    backend.On("GET", "/GetOrderDetails", [this](const TFakeRequest&) { return OrderAnswer(); });
    // Wraps the history rows in the back end's answer shape.
    const auto history = [](const char* rows) {
        return TFakeAnswer::Json(std::string(R"({"orderHistory":)") + rows + "}");
    };
    struct Case
    {
        const char* name;
        TFakeAnswer history;
        bool found;
    };
    // In the first case, 776 (status 0) and 778 (another account) are not counted, and 777 listed
    // twice counts as one cart, so it is found. The other four cases stay in doubt: no rows, two
    // candidate carts, a cart with no seller, or no answer.
    const Case cases[] = {
        {"one under construction", history(R"([
            {"OrderId":776,"Status":0,"AccountNameSold":"Demo Kassamedewerker"},
            {"OrderId":777,"Status":3,"AccountNameSold":"Demo Kassamedewerker"},
            {"OrderId":777,"Status":3,"AccountNameSold":"Demo Kassamedewerker"},
            {"OrderId":778,"Status":3,"AccountNameSold":"Ander Account"}])"), true},
        {"none listed", history(R"([{"Id":0}])"), false},
        {"two under construction", history(R"([
            {"OrderId":777,"Status":3,"AccountNameSold":"Demo Kassamedewerker"},
            {"OrderId":779,"Status":3,"AccountNameSold":"Demo Kassamedewerker"}])"), false},
        {"one under construction that names no seller (a web cart)", history(R"([{"OrderId":777,"Status":3}])"), false},
        {"history not answered", TFakeAnswer::Dropped(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm->ResetTillora(false, false, false);
        dm->TableOrder->Close();
        dm->TableOrderDetails->EmptyDataSet();
        fLines = QJsonArray{};
        // The history lists the carts as they are once the add has gone out; before it, none.
        auto sent = std::make_shared<std::atomic<bool>>(false);
        backend.On("GET", "/GetOrderHistory", [sent, history = c.history](const TFakeRequest&) {
            return *sent ? history : TFakeAnswer::Json(R"({"orderHistory":[]})");
        });
        // The back end makes the line but answers with an empty object, which leaves the add
        // unclear.
        backend.On("POST", "/AddOrderItem", [this, sent](const TFakeRequest& r) {
            *sent = true;
            AddAnswer(r);
            return TFakeAnswer::Json("{}");
        });
        backend.ClearRequests();
        const auto added = Add(1);
        ASSERT_TRUE(added.has_value());
        ASSERT_EQ(Sent("/GetOrderHistory").size(), 2u) << "read before the add, and looked up";
        // The look-up asks the history with visitorId "0", because there is no visitor.
        EXPECT_EQ(Sent("/GetOrderHistory")[1].Header("visitorId"), "0");
        // The order's details are loaded only when exactly one cart was found.
        EXPECT_EQ(Sent("/GetOrderDetails").size(), c.found ? 1u : 0u);
        if (c.found) {
            // The order the back end made is the desk's order now.
            EXPECT_FALSE(added->Result.HasError());
            EXPECT_TRUE(added->IsNewOrder);
            EXPECT_EQ(dm->TableOrderId(), 777);
            EXPECT_EQ(Column(dm->TableOrderDetails, "OrderItemId"), QList<int>({500}));
            EXPECT_FALSE(dm->OrderAddInDoubt());
            continue;
        }
        EXPECT_TRUE(added->Result.HasError());
        // Nothing is taken for the add's order, so the desk stays without one while the add is in
        // doubt.
        EXPECT_EQ(dm->TableOrderId(), 0);
        EXPECT_TRUE(dm->OrderAddInDoubt());
        // The next tap starts no second order: the look-up runs again and nothing goes out.
        backend.ClearRequests();
        const auto again = Add(1);
        ASSERT_TRUE(again.has_value());
        EXPECT_TRUE(again->Result.HasError());
        EXPECT_TRUE(Sent("/AddOrderItem").empty());
        EXPECT_EQ(Sent("/GetOrderHistory").size(), 2u) << "read before the add, and looked up once";
        // A new sale leaves that doubt behind.
        dm->ResetTillora(false, false, false);
        EXPECT_FALSE(dm->OrderAddInDoubt());
    }
}

// A first add lost behind a 502 page, the back end having made nothing: the desk's earlier cart (there
// before the add went out, or holding lines the add never sent) is never taken for the order it made.
TEST_F(OrderAddTest, ALostFirstAddNeverTakesAnEarlierCartForTheOrderItMade)
{
    Fill(dm->TableAccount, R"([{"name":"Demo Kassamedewerker"}])");
    backend.On("GET", "/GetOrderDetails", [this](const TFakeRequest&) { return OrderAnswer(); });
    // A time eight minutes before the add, well before the exchange.
    const QString eightMinutesAgo = TClock::Now().toUTC().addSecs(-8 * 60).toString(Qt::ISODate);
    struct Case
    {
        const char* name;
        QString row;            // the earlier cart as the history lists it
        bool listedBefore;      // listed already when the add went out
        std::size_t loads;      // GetOrderDetails asked
    };
    // In the first case the cart was listed before the add, so it is never loaded. In the second
    // case it is loaded once and rejected because it holds a line the add never sent.
    const Case cases[] = {
        {"listed before the add", QStringLiteral(R"({"OrderId":777,"Status":3,"AccountNameSold":"Demo Kassamedewerker",
            "OrderDateTime":"%1"})").arg(eightMinutesAgo), true, 0},
        {"listed only after it, with a line the add never sent", QStringLiteral(R"({"OrderId":777,"Status":3,
            "AccountNameSold":"Demo Kassamedewerker"})"), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm->ResetTillora(false, false, false);
        dm->TableOrder->Close();
        dm->TableOrderDetails->EmptyDataSet();
        // The earlier cart: a ticket of the type this add sends, and a product it never sent.
        fLines = QJsonArray{QJsonObject{{"OrderId", 777}, {"OrderItemId", 480}, {"TicketTypeId", 202}, {"Count", 1}},
                            QJsonObject{{"OrderId", 777}, {"OrderItemId", 479}, {"TicketTypeId", 101}, {"Count", 1}}};
        auto sent = std::make_shared<std::atomic<bool>>(false);
        const std::string listed = QStringLiteral(R"({"orderHistory":[%1]})").arg(c.row).toStdString();
        // The cart is listed once the add has gone out, or from the start when listedBefore is
        // set.
        backend.On("GET", "/GetOrderHistory", [sent, listed, before = c.listedBefore](const TFakeRequest&) {
            return TFakeAnswer::Json(*sent || before ? listed : std::string(R"({"orderHistory":[]})"));
        });
        backend.On("POST", "/AddOrderItem", [sent](const TFakeRequest&) {
            *sent = true;
            // The back end makes nothing and answers with an HTML 502 page, so the add is lost.
            return TFakeAnswer::Text("<html>502 Bad Gateway</html>", 502, "text/html");
        });
        backend.ClearRequests();
        const auto added = Add(1);
        ASSERT_TRUE(added.has_value());
        EXPECT_EQ(Sent("/GetOrderDetails").size(), c.loads);
        EXPECT_TRUE(added->Result.HasError());
        EXPECT_FALSE(added->IsNewOrder);
        // The message never claims the cart holds the added line.
        EXPECT_FALSE(added->Result.Message.contains(QStringLiteral("bevat de toegevoegde regel")));
        // The add goes out once, and is never sent again during its look-up.
        EXPECT_EQ(Sent("/AddOrderItem").size(), 1u);
    }
}

// A lost first add, the back end having made nothing: a cart the account parked half a minute before the
// add (listed just before it went out) and a cart another desk of the account made after the add's exchange
// had ended are never taken for the order it made; when the carts before it could not be read, no cart is.
// None is loaded; the desk stays without an order and nothing goes again until it is known.
TEST_F(OrderAddTest, ALostFirstAddNeverTakesACartListedBeforeItNorOneMadeAfterItsExchange)
{
    // The clock is fixed at 14:00 today, so the carts' times below are measured from the add's
    // moment.
    const QDateTime now(QDate::currentDate(), QTime(14, 0));
    TClockOverride clock(now);
    Fill(dm->TableAccount, R"([{"name":"Demo Kassamedewerker"}])");
    // Every cart holds one ticket of the type this add sends.
    backend.On("GET", "/GetOrderDetails", [](const TFakeRequest& r) {
        // Every cart answers with its own id and one line of type 101, so only its listing and its
        // time can rule it out.
        const int id = std::stoi(r.Header("orderId"));
        const QJsonArray lines{QJsonObject{{"OrderId", id}, {"OrderItemId", 480}, {"TicketTypeId", 101}, {"Count", 1}}};
        return TFakeAnswer::Json(QJsonDocument(QJsonObject{{"orderId", id}, {"orderStatus", 3}, {"OrderIsPayed", false},
                                                           {"note", ""}, {"orderDetails", lines}})
                                     .toJson(QJsonDocument::Compact)
                                     .toStdString());
    });
    // The time is written without a zone, in the format the history uses.
    const auto cart = [](int id, const QDateTime& made) {
        return QJsonObject{{"OrderId", id}, {"Status", 3}, {"AccountNameSold", "Demo Kassamedewerker"},
                           {"OrderDateTime", made.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))}};
    };
    struct Case
    {
        const char* name;
        QJsonArray before;   // the carts listed when the add goes out
        QJsonArray after;    // when it is looked up
        bool beforeRead = true;   // false: the list before the add could not be read
    };
    // The first cart is 30 seconds old and listed both times. The second is made 180 seconds after
    // the add. In the third case the list before the add fails, so no cart can be told apart.
    const Case cases[] = {
        {"a cart parked half a minute before", QJsonArray{cart(777, now.addSecs(-30))}, QJsonArray{cart(777, now.addSecs(-30))}},
        {"another desk's cart made three minutes after", QJsonArray{}, QJsonArray{cart(778, now.addSecs(180))}},
        {"the carts before the add not read", QJsonArray{}, QJsonArray{cart(779, now)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm->ResetTillora(false, false, false);
        dm->TableOrder->Close();
        dm->TableOrderDetails->EmptyDataSet();
        auto sent = std::make_shared<std::atomic<bool>>(false);
        const auto list = [](const QJsonArray& carts) {
            return QJsonDocument(QJsonObject{{"orderHistory", carts}}).toJson(QJsonDocument::Compact).toStdString();
        };
        backend.On("GET", "/GetOrderHistory",
                   [sent, before = list(c.before), after = list(c.after), read = c.beforeRead](const TFakeRequest&) {
                       // Before the add, an unreadable list gets a 502 page; after it, the history
                       // answers as usual.
                       if (!*sent && !read)
                           return TFakeAnswer::Text("<html>502 Bad Gateway</html>", 502, "text/html");
                       return TFakeAnswer::Json(*sent ? after : before);
                   });
        backend.On("POST", "/AddOrderItem", [sent](const TFakeRequest&) {
            *sent = true;
            return TFakeAnswer::Text("<html>502 Bad Gateway</html>", 502, "text/html");
        });
        backend.ClearRequests();
        const auto added = Add(1);
        ASSERT_TRUE(added.has_value());
        // A first add goes out also when the carts before it could not be read; lost, it is then not known.
        EXPECT_EQ(Sent("/AddOrderItem").size(), 1u);
        // When the list before the add was not read, the only history request is that failed read;
        // no look-up follows the add.
        EXPECT_EQ(Sent("/GetOrderHistory").size(), c.beforeRead ? 2u : 1u) << "read before the add, and looked up";
        EXPECT_TRUE(Sent("/GetOrderDetails").empty()) << "no cart taken for the add's order";
        EXPECT_TRUE(added->Result.HasError());
        EXPECT_FALSE(added->IsNewOrder);
        EXPECT_EQ(dm->TableOrderId(), 0);
        EXPECT_TRUE(dm->OrderAddInDoubt());
    }
}

// The desk's one order under construction does not hold the line: it is not the order the lost add made.
// It opens as it stands, the add does not go out for no order on top of it, and the next tap adds to it.
TEST_F(OrderAddTest, AnOrderUnderConstructionWithoutTheLostAddsLineOpensAndTheNextTapAddsToIt)
{
    Fill(dm->TableAccount, R"([{"name":"Demo Kassamedewerker"}])");
    backend.On("GET", "/GetOrderDetails", [this](const TFakeRequest&) { return OrderAnswer(); });
    auto sent = std::make_shared<std::atomic<bool>>(false);
    // Order 777 is listed only after the add has gone out.
    backend.On("GET", "/GetOrderHistory", [sent](const TFakeRequest&) {
        return TFakeAnswer::Json(*sent ? R"({"orderHistory":[{"OrderId":777,"Status":3,"AccountNameSold":"Demo Kassamedewerker"}]})"
                                       : R"({"orderHistory":[]})");
    });
    // The add answers an empty object and AddAnswer is never called, so cart 777 holds no lines.
    backend.On("POST", "/AddOrderItem", [sent](const TFakeRequest&) {
        *sent = true;
        return TFakeAnswer::Json("{}");
    });
    const auto lost = Add(1);
    ASSERT_TRUE(lost.has_value());
    EXPECT_TRUE(lost->Result.HasError());
    // The desk opens 777 as it stands, with no lines, and the lost add is not sent again on top of
    // it.
    EXPECT_EQ(dm->TableOrderId(), 777);
    EXPECT_TRUE(Column(dm->TableOrderDetails, "OrderItemId").isEmpty());

    // The default handler is put back, so the next add records its line in the back end.
    backend.On("POST", "/AddOrderItem", [this](const TFakeRequest& r) { return AddAnswer(r); });
    backend.ClearRequests();
    const auto next = Add(1);
    ASSERT_TRUE(next.has_value());
    EXPECT_FALSE(next->Result.HasError());
    ASSERT_EQ(Sent("/AddOrderItem").size(), 1u);
    // The next add goes to the opened order 777 instead of starting a new one.
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(Sent("/AddOrderItem")[0].Body))["orderId"].toInt(), 777);
    EXPECT_EQ(Column(dm->TableOrderDetails, "OrderItemId"), QList<int>({500}));
}

TEST_F(OrderAddTest, TicketsFromTheRoomMapGoWithAsManySeatsAsTickets)
{
    struct Case
    {
        int count;
        const char* seats;
        const char* refusal;   // nullptr: sent
    };
    // Seat and ticket counts must match: 2 seats for 1 or 3 tickets and 1 seat for 2 are refused,
    // and the message uses singular or plural as the count requires. An empty seat list is not
    // checked and goes out.
    const Case cases[] = {
        {1, "205,206", "Er zijn 2 stoelen gekozen voor 1 kaart. Kies evenveel stoelen als kaarten."},
        {3, "205,206", "Er zijn 2 stoelen gekozen voor 3 kaarten. Kies evenveel stoelen als kaarten."},
        {2, "205", "Er is 1 stoel gekozen voor 2 kaarten. Kies evenveel stoelen als kaarten."},
        {2, "205,206", nullptr},
        {2, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " for " << c.seats);
        backend.ClearRequests();
        bool started = false;
        const auto added = Add(c.count, QString::fromLatin1(c.seats), std::nullopt, &started);
        ASSERT_TRUE(added.has_value());
        EXPECT_EQ(started, c.refusal == nullptr);
        if (!c.refusal) {
            ASSERT_EQ(Sent("/AddOrderItem").size(), 1u);
            // The seat list goes out unchanged in the header; for the empty case, that is an empty
            // value.
            EXPECT_EQ(Sent("/AddOrderItem")[0].Header("SeatsIdCsv"), c.seats);
            continue;
        }
        EXPECT_EQ(added->Result.Message, c.refusal);
        EXPECT_TRUE(Sent("/AddOrderItem").empty());
    }
}

TEST_F(OrderAddTest, ARefusedReservationFeeIsOfferedAgainAndAConfirmedOneNot)
{
    // Type 202 is the automatic reservation product; its price of 1.5 comes from SetUp.
    SetMember(R"([{"HasReservations":true,"AutomaticReservationProductId":202}])");
    backend.On("GET", "/GetOrderDetails", [this](const TFakeRequest&) { return OrderAnswer(); });
    struct Case
    {
        const char* name;
        std::optional<TFakeAnswer> answer;   // none: the back end adds the fee
        bool offeredAgain;
    };
    const Case cases[] = {
        {"refused", BackendRefusal(), true},
        {"503, not in the order", TFakeAnswer::Text("", 503), true},
        {"confirmed", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts a fresh sale with the reservation payment type and an empty back end,
        // so the fee is due again.
        dm->ResetTillora(false, false, false);
        dm->SetHotPaymentTypeId(uCommon::RESERVATION_ID);
        fLines = QJsonArray{};
        backend.On("POST", "/AddOrderItem", [this](const TFakeRequest& r) { return AddAnswer(r); });
        dm->TableTicketTypes->First();
        // A ticket line must exist before the fee is offered.
        ASSERT_TRUE(Add(1).has_value());

        const auto fee = dm->AddAutomaticProductCostForReservationIfNecessary();
        ASSERT_TRUE(fee.has_value());
        // For the refusal and the 503 case, the back end does not add the fee line.
        if (c.answer)
            AnswerAddWith(*c.answer, false);
        // While its add is under way (its own answer's handling included) it is not offered twice.
        std::optional<bool> offeredInAnswer;
        // The callback asks for the fee again while its own answer is still being handled.
        dm->OrderAddItem(1, {}, [&](const TServerResult&, int, bool) {
            offeredInAnswer = dm->AddAutomaticProductCostForReservationIfNecessary().has_value();
        }, fee);
        ASSERT_TRUE(WaitFor([&] { return offeredInAnswer.has_value(); }));
        EXPECT_FALSE(*offeredInAnswer);
        // After a refusal or a 503 the fee is offered again; once confirmed, it is not.
        EXPECT_EQ(dm->AddAutomaticProductCostForReservationIfNecessary().has_value(), c.offeredAgain);
    }
}

TEST_F(OrderAddTest, ReservationFeeIsAddedOnceForAReservationWithATicket)
{
    const char* member = R"([{"HasReservations":true,"AutomaticReservationProductId":202}])";
    struct Case
    {
        const char* name;
        const char* member;
        int payment;
        const char* lines;
        bool due;
    };
    // Only the first case is due. A payment type other than reservation, only products, the fee
    // already a line, no reservations, or a fee product missing from the ticket types each mean no
    // fee.
    const Case cases[] = {
        {"due", member, uCommon::RESERVATION_ID, R"([{"OrderItemId":1,"TicketTypeId":101,"IsProduct":false}])", true},
        {"paid in cash", member, 1, R"([{"OrderItemId":1,"TicketTypeId":101,"IsProduct":false}])", false},
        {"products only", member, uCommon::RESERVATION_ID, R"([{"OrderItemId":1,"TicketTypeId":201,"IsProduct":true}])",
         false},
        {"fee already a line", member, uCommon::RESERVATION_ID,
         R"([{"OrderItemId":2,"TicketTypeId":202,"IsProduct":true},{"OrderItemId":1,"TicketTypeId":101}])", false},
        {"no reservations", R"([{"HasReservations":false,"AutomaticReservationProductId":202}])",
         uCommon::RESERVATION_ID, R"([{"OrderItemId":1,"TicketTypeId":101}])", false},
        {"not among the ticket types", R"([{"HasReservations":true,"AutomaticReservationProductId":203}])",
         uCommon::RESERVATION_ID, R"([{"OrderItemId":1,"TicketTypeId":101}])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm->ResetTillora(false, false, false);
        SetMember(c.member);
        dm->SetHotPaymentTypeId(c.payment);
        // The lines are set straight into the detail table and SetOrder names order 777; no
        // request is made.
        Fill(dm->TableOrderDetails, c.lines);
        SetOrder(777, 3);
        dm->TableTicketTypes->First();
        const auto item = dm->AddAutomaticProductCostForReservationIfNecessary();
        ASSERT_EQ(item.has_value(), c.due);
        if (!c.due)
            continue;
        EXPECT_EQ(item->TicketTypeId, 202);
        EXPECT_EQ(item->Count, 1);
        // Price and tax come from ticket type 202 in SetUp: 1.5 and 21.
        EXPECT_EQ(item->SalePrice, Currency::FromDouble(1.5));
        EXPECT_EQ(item->ProductPrice, Currency::FromDouble(1.5));
        EXPECT_EQ(item->BTW, Currency::FromDouble(21));
        EXPECT_EQ(item->RankId, 4);
        EXPECT_EQ(item->ShowId, 31);
        EXPECT_EQ(item->ShowTitle, "Hamlet");
        EXPECT_EQ(item->OrderId, 777);
        // Finding 202 moves the ticket-type row; this check shows the row was put back to 101.
        EXPECT_EQ(dm->TableTicketTypes->Current().AsInteger("TicketTypeId"), 101) << "current row restored";
        // Once per sale, until the reset.
        EXPECT_FALSE(dm->AddAutomaticProductCostForReservationIfNecessary().has_value());
    }
}

TEST_F(OrderAddTest, PriceChangeIsOfferedForANewEditableProductLineOnly)
{
    SetMember(R"([{"HasVariableProductPricing":true}])");
    SetRoles({"CanEditProductPrices"});
    std::optional<TOrderItem> offered;
    // Captures the item of each price-change offer; the subscription is removed at the end.
    const int id = TMsg::Subscribe<TRequestPriceChangeOptionMessage>(
        [&](const TRequestPriceChangeOptionMessage& m) { offered = m.OrderItem; });

    struct Case
    {
        const char* name;
        int typeIndex;      // 0 the ticket, 1 the product
        bool editable;
        bool updateExisting;
        bool offered;
    };
    // Only an editable product added as a new line is offered. A ticket, a fixed price, or a
    // change to an existing line is not.
    const Case cases[] = {
        {"editable product", 1, true, false, true},
        {"ticket", 0, true, false, false},
        {"fixed price", 1, false, false, false},
        {"changes an existing line", 1, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        offered.reset();
        // Sets PriceIsEditable on the line the back end returns for this add.
        fEditable = c.editable;
        dm->TableTicketTypes->SetRecNo(c.typeIndex);
        std::optional<TOrderItem> item;
        // A given item with DoUpdateExisting changes a line instead of adding one.
        if (c.updateExisting) {
            TOrderItem given;
            given.TicketTypeId = 202;
            given.Prio = 2;
            given.Count = 1;
            given.DoUpdateExisting = true;
            item = given;
        }
        ASSERT_TRUE(Add(1, {}, item).has_value());
        ASSERT_EQ(offered.has_value(), c.offered);
        if (c.offered) {
            EXPECT_EQ(offered->TicketTypeId, 202);
            // The offer names the newest line, which Record(0) holds because lines come newest
            // first.
            EXPECT_EQ(offered->OrgOrderDetailId, dm->TableOrderDetails->Record(0).AsInteger("OrderItemId"));
        }
    }
    TMsg::UnSubscribe<TRequestPriceChangeOptionMessage>(id);
}

} // namespace
