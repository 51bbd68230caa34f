// One reading of the back end's order, and what follows from it: an order the back end holds as
// committed leaves the till and nothing of it goes out again; a state that cannot be read is never
// taken as committed; no commit or drop of an order goes out beside its own commit; and the cashier's
// answer about one order never drops another.
#include "core/ExchangeOutcome.h"
#include "core/Logging.h"
#include "core/MessageBus.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "tests/core/OrderFixture.h"
#include "tests/fakes/UnclearAnswers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

constexpr const char* kCash = R"([{"Id":1,"PaymentTypeId":1,"Amount":25}])";
constexpr const char* kReserve = R"([{"Id":1,"PaymentTypeId":7,"Amount":0}])";
constexpr const char* kWaitingList = R"([{"Id":1,"PaymentTypeId":10,"Amount":0}])";
constexpr const char* kCardAndCash = R"([{"Id":1,"PaymentTypeId":12,"Amount":12.5,"ExternalTypeId":2,
    "ExternalRef1":"GC-99887766554433","ExtenalIsComplete":true},{"Id":2,"PaymentTypeId":1,"Amount":12.5}])";

const char* StateName(TOrderState s)
{
    switch (s) {
    case TOrderState::Committed: return "committed";
    case TOrderState::Reservation: return "reservation";
    case TOrderState::Open: return "open";
    case TOrderState::WaitingList: return "waiting list";
    case TOrderState::NotKnown: return "not known";
    }
    return "?";
}

class CommittedOrderTest : public TOrderFixture
{
protected:
    void SetUp() override
    {
        TOrderFixture::SetUp();
        WriteToLog().SetFolder(fLogDir.path());
        helper = std::make_unique<TdmHelper>();
        Fill(dm->TableTilloras, R"([{"id":1,"name":"Kassa Hal","tilloraType":0,"sortOrder":"1"}])");
        Fill(dm->TableAccount, R"([{"id":7,"name":"Demo Kassamedewerker"}])");
        uCommon::CurrentShowId = 31;
        backend.On("POST", "/DiscardOrder", TFakeAnswer::Json(R"({"notification":4,"message":""})"));
        backend.On("POST", "/DiscardOrderItems", TFakeAnswer::Json(R"({"notification":4,"message":""})"));
        fNotices = TMsg::Subscribe<TNotificationItem>([this](const TNotificationItem& n) { Notices << n; });
        fFound = TMsg::Subscribe<TOrderFoundCommittedMessage>([this](TOrderFoundCommittedMessage m) { FoundCommitted << m.OrderId; });
        fLogs = TMsg::Subscribe<TRestLog>([this](const TRestLog& l) {
            if (l.IsError)
                Mailed << l.LogLine;
        });
    }
    void TearDown() override
    {
        dm->AskCashier = nullptr;
        TMsg::UnSubscribe<TNotificationItem>(fNotices);
        TMsg::UnSubscribe<TOrderFoundCommittedMessage>(fFound);
        TMsg::UnSubscribe<TRestLog>(fLogs);
        helper.reset();
        WriteToLog().SetFolder({});
        TOrderFixture::TearDown();
    }

    // Order `id` (open unless said), with two checked lines of 12,50 and a cash payment (or `payments`),
    // as the till holds it.
    void HoldOrder(int id, int status = 3, const char* payments = kCash)
    {
        SetOrder(id, status);
        Fill(dm->TableOrderDetails, QStringLiteral(R"([
            {"OrderId":%1,"OrderItemId":%2,"TicketTypeId":101,"SalePrice":12.5,"Count":1,"IsChecked":true},
            {"OrderId":%1,"OrderItemId":%3,"TicketTypeId":101,"SalePrice":12.5,"Count":1,"IsChecked":true}])")
                                        .arg(id)
                                        .arg(id * 10 + 1)
                                        .arg(id * 10 + 2)
                                        .toUtf8()
                                        .constData());
        Fill(dm->TableOrderPaymentTypes, payments);
        dm->AutomaticallyDetermineTilloraMode();
        dm->OrderCalcTotals();
    }
    // Order `id` whose commit went out and lost its answer.
    ::testing::AssertionResult HoldOrderInDoubt(int id, int status = 3, const char* payments = kCash)
    {
        HoldOrder(id, status, payments);
        backend.On("POST", "/CommitOrder", TFakeAnswer::Dropped());
        if (!Commit().has_value() || !dm->CommitOutcomeUnknown())
            return ::testing::AssertionFailure() << "no commit in doubt";
        backend.ClearRequests();
        return ::testing::AssertionSuccess();
    }
    void LookUpAnswers(int id, const QString& body)
    {
        backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(body.arg(id).toStdString()));
    }
    // As the window commits: after a lost answer the order is looked up first and the checks run for the
    // state found; the commit then decides on that same answer.
    std::optional<TServerResult> Commit()
    {
        std::optional<TOrderState> found;
        if (dm->CommitOutcomeUnknown() && !dm->OrderCommitIsBusy()) {
            dm->LookUpCommitInDoubt([&](TOrderState state) { found = state; });
            EXPECT_TRUE(WaitFor([&] { return found.has_value(); }));
        }
        std::optional<TServerResult> out;
        dm->OrderCommit(false, false, false, false, [&](const TServerResult& r) { out = r; }, found);
        EXPECT_TRUE(WaitFor([&] { return out.has_value(); }));
        return out;
    }
    // A drop of the whole order (0) or of one line; (deleted, refused).
    std::optional<std::pair<bool, bool>> Drop(int orderItemId)
    {
        std::optional<std::pair<bool, bool>> out;
        dm->OrderDeleteItems(orderItemId, [&](bool deleted, bool refused) { out = std::make_pair(deleted, refused); });
        EXPECT_TRUE(WaitFor([&] { return out.has_value(); }));
        QTest::qWait(50);
        return out;
    }
    // A book back of the checked lines to `paymentTypeId` (-1: a reservation's removal).
    struct TBookedBack
    {
        TServerResult Result;
        int Id = 0;
    };
    std::optional<TBookedBack> Bookback(int paymentTypeId)
    {
        std::optional<TBookedBack> out;
        dm->OrderBookback(1, paymentTypeId, [&](const TServerResult& r, int id) { out = TBookedBack{r, id}; }, false);
        EXPECT_TRUE(WaitFor([&] { return out.has_value(); }));
        return out;
    }
    static QJsonArray PaymentsOf(const TFakeRequest& r)
    {
        return QJsonDocument::fromJson(QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header("orderPayments"))).toUtf8())
            .array();
    }
    QString NoticeTexts() const
    {
        QStringList out;
        for (const TNotificationItem& n : Notices)
            out << n.msg;
        return out.join(u'|');
    }
    QStringList Paths() const
    {
        QStringList out;
        for (const TFakeRequest& r : backend.Requests())
            out << QString::fromStdString(r.Path);
        return out;
    }
    bool Told(const QString& start) const
    {
        return std::any_of(Notices.begin(), Notices.end(), [&](const TNotificationItem& n) { return n.msg.startsWith(start); });
    }

    QTemporaryDir fLogDir;
    std::unique_ptr<TdmHelper> helper;
    QList<TNotificationItem> Notices;
    QList<int> FoundCommitted;
    QStringList Mailed;
    int fNotices = 0;
    int fFound = 0;
    int fLogs = 0;
};

} // namespace

// Committed is status 0 or 1 or the paid flag set; a reservation, a waiting list and an open order are
// what they are; anything this program does not know, or a member there but of the wrong kind, is not
// known, and never committed.
TEST(OrderState, OneReadingOfTheBackEndsOrder)
{
    struct TCase
    {
        const char* Name;
        const char* Order;   // nullptr: no order
        TOrderState State;
    };
    const TCase cases[] = {
        {"paid", R"({"orderStatus":0,"OrderIsPayed":true})", TOrderState::Committed},
        {"authorised, not marked paid", R"({"orderStatus":1,"OrderIsPayed":false})", TOrderState::Committed},
        {"authorised, as text", R"({"orderStatus":"1"})", TOrderState::Committed},
        {"marked paid, no status", R"({"OrderIsPayed":true})", TOrderState::Committed},
        {"marked paid, status open", R"({"orderStatus":3,"OrderIsPayed":true})", TOrderState::Committed},
        {"marked paid as text", R"({"orderStatus":3,"orderIsPayed":"true"})", TOrderState::Committed},
        {"a reservation", R"({"orderStatus":2,"OrderIsPayed":false})", TOrderState::Reservation},
        {"open", R"({"orderStatus":3,"OrderIsPayed":false})", TOrderState::Open},
        {"open, no flag", R"({"orderStatus":"3"})", TOrderState::Open},
        {"a waiting list", R"({"orderStatus":4})", TOrderState::WaitingList},
        {"status 9", R"({"orderStatus":9,"OrderIsPayed":false})", TOrderState::NotKnown},
        {"status 9, marked paid", R"({"orderStatus":9,"OrderIsPayed":true})", TOrderState::NotKnown},
        {"status 5", R"({"orderStatus":5})", TOrderState::NotKnown},
        {"a negative status", R"({"orderStatus":-1})", TOrderState::NotKnown},
        {"paid flag \"misschien\"", R"({"orderStatus":0,"OrderIsPayed":"misschien"})", TOrderState::NotKnown},
        {"paid flag \"misschien\", open", R"({"orderStatus":3,"OrderIsPayed":"misschien"})", TOrderState::NotKnown},
        {"paid flag null", R"({"orderStatus":3,"OrderIsPayed":null})", TOrderState::NotKnown},
        {"paid flag an object", R"({"orderStatus":0,"OrderIsPayed":{}})", TOrderState::NotKnown},
        {"status null", R"({"orderStatus":null,"OrderIsPayed":false})", TOrderState::NotKnown},
        {"status a word", R"({"orderStatus":"betaald"})", TOrderState::NotKnown},
        {"status a fraction", R"({"orderStatus":0.5})", TOrderState::NotKnown},
        {"not marked paid, no status", R"({"OrderIsPayed":false})", TOrderState::NotKnown},
        {"{}", "{}", TOrderState::NotKnown},
        {"no order", nullptr, TOrderState::NotKnown},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::optional<QJsonObject> order =
            c.Order ? std::optional<QJsonObject>(QJsonDocument::fromJson(c.Order).object()) : std::nullopt;
        EXPECT_STREQ(StateName(ReadOrderState(order)), StateName(c.State));
    }
}

// The commit's look-up reads the order as every road does: an order authorised (status 1) is committed,
// also when it stood at 1 when its doubt was noted; a state that cannot be read commits nothing and is
// never "al afgerond": the cashier is asked (a status that is no number, an unknown number, a flag that is
// no flag), never told the server gave no answer.
TEST_F(CommittedOrderTest, TheCommitsLookUpTakesAuthorisedAsCommittedAndAnUnreadableStateAsNeither)
{
    enum class TSays { Committed, Open, Asked };
    struct TCase
    {
        const char* Name;
        std::optional<int> StatusAtSending;
        const char* LookUp;   // %1: the order's id
        TSays Says;
    };
    const TCase cases[] = {
        {"authorised, as when its doubt was noted", 1, R"({"orderId":%1,"orderStatus":1,"OrderIsPayed":false})", TSays::Committed},
        {"authorised since", 3, R"({"orderId":%1,"orderStatus":1,"OrderIsPayed":false})", TSays::Committed},
        {"status 9", 3, R"({"orderId":%1,"orderStatus":9,"OrderIsPayed":false})", TSays::Asked},
        {"paid flag \"misschien\"", 3, R"({"orderId":%1,"orderStatus":0,"OrderIsPayed":"misschien"})", TSays::Asked},
        {"paid flag \"misschien\", no status", 3, R"({"orderId":%1,"OrderIsPayed":"misschien"})", TSays::Asked},
        {"status \"afgerond\", flagged paid", 3, R"({"orderId":%1,"orderStatus":"afgerond","OrderIsPayed":true})", TSays::Asked},
        {"status null", 3, R"({"orderId":%1,"orderStatus":null,"OrderIsPayed":false})", TSays::Asked},
        {"still open", 3, R"({"orderId":%1,"orderStatus":3,"OrderIsPayed":false})", TSays::Open},
    };
    int orderId = 8100;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ++orderId;
        HoldOrder(orderId);
        dm->ForgetCommitsInDoubt();
        dm->NoteCommitOutcomeUnknown(orderId, c.StatusAtSending);
        backend.ClearRequests();
        LookUpAnswers(orderId, QString::fromLatin1(c.LookUp));
        backend.On("POST", "/CommitOrder",
                   TFakeAnswer::Json(QStringLiteral(R"({"OrderId":%1,"TransactieStatus":0})").arg(orderId).toStdString()));
        const auto result = Commit();
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(Paths(), c.Says == TSays::Open ? QStringList({"/GetOrderDetails", "/CommitOrder"})
                                                 : QStringList({"/GetOrderDetails"}));
        EXPECT_EQ(dm->OrderCommitFoundDone(), c.Says == TSays::Committed);
        EXPECT_EQ(dm->CommitDoubtNeedsCashier(), c.Says == TSays::Asked);
        EXPECT_EQ(result->HasError(), c.Says == TSays::Asked) << result->Message.toStdString();
        EXPECT_EQ(result->Message.contains(QStringLiteral("al afgerond;")), c.Says == TSays::Committed)
            << "never read as done on a guess";
        EXPECT_EQ(dm->CommitOutcomeUnknown(), c.Says == TSays::Asked);
        EXPECT_FALSE(result->Message.contains(QStringLiteral("geen antwoord"))) << "the server did answer";
        dm->CommitDoubtAnsweredByCashier(orderId, false);
    }
}

// The drop's look-up finds the order committed (paid or authorised): it leaves the till as after a
// confirmed commit, and is opened again as it stands. Should that load fail, nothing of the order is
// left to pay or to drop: neither a commit nor a discard goes out for it. A state the look-up cannot
// read asks the cashier and drops nothing on "Nee".
TEST_F(CommittedOrderTest, AnOrderFoundCommittedLeavesTheTillAndNothingOfItGoesOutAgain)
{
    struct TCase
    {
        const char* Name;
        const char* LookUp;
        bool Committed;
    };
    const TCase cases[] = {
        {"paid", R"({"orderId":%1,"orderStatus":0,"OrderIsPayed":true})", true},
        {"authorised", R"({"orderId":%1,"orderStatus":1,"OrderIsPayed":false})", true},
        {"status 9", R"({"orderId":%1,"orderStatus":9,"OrderIsPayed":false})", false},
        {"paid flag \"misschien\"", R"({"orderId":%1,"orderStatus":0,"OrderIsPayed":"misschien"})", false},
    };
    int orderId = 8200;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ++orderId;
        ASSERT_TRUE(HoldOrderInDoubt(orderId));
        LookUpAnswers(orderId, QString::fromLatin1(c.LookUp));
        int asked = 0;
        dm->AskCashier = [&asked](const QString&, const QString&, std::function<void(bool)> answer) {
            ++asked;
            answer(false);
        };
        FoundCommitted.clear();
        const auto dropped = Drop(0);
        ASSERT_TRUE(dropped.has_value());
        EXPECT_TRUE(dropped->second) << "nothing dropped";
        EXPECT_EQ(Paths(), QStringList{"/GetOrderDetails"});
        if (!c.Committed) {
            EXPECT_EQ(asked, 1) << "not known: the cashier is asked";
            EXPECT_EQ(dm->TableOrderId(), orderId) << "\"Nee\" keeps the order";
            EXPECT_EQ(dm->TableOrderDetails->RecordCount(), 2);
            EXPECT_TRUE(dm->CommitOutcomeUnknown());
            EXPECT_TRUE(FoundCommitted.isEmpty());
            dm->CommitDoubtAnsweredByCashier(orderId, false);
            continue;
        }
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(FoundCommitted, QList<int>{orderId}) << "opened again as it stands";
        EXPECT_EQ(dm->TableOrderId(), 0) << "the order left the till";
        EXPECT_FALSE(HasRow(dm->TableOrderDetails));
        EXPECT_FALSE(HasRow(dm->TableOrderPaymentTypes));
        EXPECT_EQ(dm->LastCommitedOrderId, orderId);

        // Opening it again gets no answer: nothing of it is on the till, so nothing of it goes out.
        backend.On("GET", "/GetOrderDetails", TFakeAnswer::Dropped());
        std::optional<TServerResult> loaded;
        dm->OrderLoad(orderId, [&](const TServerResult& r) { loaded = r; });
        ASSERT_TRUE(WaitFor([&] { return loaded.has_value(); }));
        EXPECT_EQ(dm->TableOrderId(), 0);
        backend.ClearRequests();
        ASSERT_TRUE(Commit().has_value());
        Drop(0);
        EXPECT_TRUE(Paths().isEmpty()) << Paths().join(u',').toStdString();
    }
}

// While the order's first commit is under way (its answer not in), no drop goes out, whichever road asks:
// the whole order, one line, or a road that looks the order up first; the cashier is told to wait. The
// commit then confirmed, the order was committed once and never discarded.
TEST_F(CommittedOrderTest, NoDropGoesOutBesideTheOrdersFirstCommit)
{
    HoldOrder(8301);
    TFakeAnswer slow = TFakeAnswer::Json(R"({"OrderId":8301,"TransactieStatus":0})");
    slow.Delay = std::chrono::milliseconds(1500);
    backend.On("POST", "/CommitOrder", slow);
    std::optional<TServerResult> committed;
    dm->OrderCommit(false, false, false, false, [&](const TServerResult& r) { committed = r; });
    ASSERT_TRUE(dm->OrderCommitIsBusy());

    std::optional<std::pair<bool, bool>> whole, line;
    dm->OrderDeleteItems(0, [&](bool deleted, bool refused) { whole = std::make_pair(deleted, refused); });
    dm->OrderDeleteItems(83011, [&](bool deleted, bool refused) { line = std::make_pair(deleted, refused); });
    std::optional<TdmMain::TDropLookUp> lookedUp;
    dm->LookUpOrderBeforeDrop([&](TdmMain::TDropLookUp found) { lookedUp = found; });
    ASSERT_TRUE(whole && line && lookedUp) << "refused at once";
    EXPECT_EQ(*whole, std::make_pair(false, true));
    EXPECT_EQ(*line, std::make_pair(false, true));
    EXPECT_EQ(*lookedUp, TdmMain::TDropLookUp::NotKnown);
    EXPECT_TRUE(Told(QStringLiteral("De bestelling wordt al afgerond. Een ogenblik geduld")));

    ASSERT_TRUE(WaitFor([&] { return committed.has_value(); }));
    EXPECT_FALSE(committed->HasError()) << committed->Message.toStdString();
    QTest::qWait(100);
    EXPECT_EQ(Paths(), QStringList{"/CommitOrder"}) << "committed once, nothing discarded";
}

// The cashier is asked whether order A is still open; by the time "Ja" comes the till holds order B.
// The answer settles A's doubt and nothing else: B keeps every line, nothing is dropped, and the cashier
// reads why.
TEST_F(CommittedOrderTest, TheCashiersAnswerAboutOneOrderNeverDropsAnother)
{
    for (const int road : {0, 1}) {
        SCOPED_TRACE(road == 0 ? "the whole order" : "one line");
        const int a = 8400 + road * 2 + 1;
        const int b = a + 1;
        ASSERT_TRUE(HoldOrderInDoubt(a));
        LookUpAnswers(a, QStringLiteral(R"({"orderId":%1,"orderDetails":[]})"));
        std::function<void(bool)> pending;
        dm->AskCashier = [&pending](const QString&, const QString&, std::function<void(bool)> answer) { pending = answer; };
        std::optional<std::pair<bool, bool>> out;
        dm->OrderDeleteItems(road == 0 ? 0 : a * 10 + 1, [&](bool deleted, bool refused) { out = std::make_pair(deleted, refused); });
        ASSERT_TRUE(WaitFor([&] { return bool(pending); }));

        HoldOrder(b);
        Notices.clear();
        pending(true);
        ASSERT_TRUE(out.has_value());
        QTest::qWait(100);
        EXPECT_EQ(*out, std::make_pair(false, true)) << "refused";
        EXPECT_EQ(Paths(), QStringList{"/GetOrderDetails"}) << "nothing dropped";
        EXPECT_EQ(dm->TableOrderId(), b);
        EXPECT_EQ(dm->TableOrderDetails->RecordCount(), 2) << "B keeps its lines";
        EXPECT_TRUE(HasRow(dm->TableOrderPaymentTypes));
        EXPECT_TRUE(Told(QStringLiteral("Bestelling %1 is nog open, maar de kassa heeft nu een andere bestelling open: er "
                                        "is niets verwijderd.")
                             .arg(a)));
        backend.ClearRequests();
    }
}

// An answer to the drop's look-up that is not the back end's (a page of a proxy, nothing, a redirect) is
// "not known" like every other unclear answer: nothing is dropped, the doubt stays, and it is no program
// fault: no error mail, so no advice to start the program again.
TEST_F(CommittedOrderTest, AnUnclearAnswerToTheDropsLookUpIsNotKnownAndNoFault)
{
    int orderId = 8500;
    for (const TExchangeAnswerCase& c : ExchangeAnswerCases(BackendRefusal(), TFakeAnswer::Json("{}"))) {
        if (c.Meaning != TAnswerMeaning::Unknown)
            continue;
        SCOPED_TRACE(c.Name);
        ++orderId;
        ASSERT_TRUE(HoldOrderInDoubt(orderId));
        backend.On("GET", "/GetOrderDetails", c.Answer);
        Mailed.clear();
        const auto dropped = Drop(0);
        ASSERT_TRUE(dropped.has_value());
        EXPECT_TRUE(dropped->second);
        EXPECT_EQ(Paths(), QStringList{"/GetOrderDetails"});
        EXPECT_EQ(dm->TableOrderId(), orderId);
        EXPECT_TRUE(dm->CommitOutcomeUnknown());
        EXPECT_TRUE(Mailed.isEmpty()) << Mailed.join(u'|').toStdString();
        dm->CommitDoubtAnsweredByCashier(orderId, false);
    }
}

// What the lost commit asked for decides whether the look-up's state shows it done; what the cashier asks
// for now goes out once at that state, or nothing goes and the cashier reads what the order is. "Niets
// dubbel afgerekend" is said only when the payments on the till went with the commit found done.
TEST_F(CommittedOrderTest, ALostCommitIsJudgedByWhatItSetOutToDo)
{
    enum class TThen { CommitGoes, ReservedAlready, WaitingListAlready, PaidWithThesePayments, PaidWithoutThem };
    struct TCase
    {
        const char* Name;
        int StatusAtSending;
        const char* LostPayments;
        int StatusNow;
        bool PaidNow;
        const char* PaymentsNow;
        TThen Then;
        const char* ModeSent;   // the sales mode the commit that goes carries
    };
    const TCase cases[] = {
        {"reserved by the lost commit, paid off now with cash", 3, kReserve, 2, false, kCash, TThen::CommitGoes,
         "AfhalenReservering"},
        {"reserved by the lost commit, paid off now with a card and cash", 3, kReserve, 2, false, kCardAndCash,
         TThen::CommitGoes, "AfhalenReservering"},
        {"reserved by the lost commit, the reservation key again", 3, kReserve, 2, false, kReserve,
         TThen::ReservedAlready, nullptr},
        {"the lost reservation never made", 3, kReserve, 3, false, kCash, TThen::CommitGoes, "VerkopenNormaal"},
        {"a lost pay-off, still a reservation", 2, kCash, 2, false, kCash, TThen::CommitGoes, "AfhalenReservering"},
        {"a lost pay-off, paid", 2, kCash, 0, true, kCash, TThen::PaidWithThesePayments, nullptr},
        {"a lost sale, paid", 3, kCash, 0, true, kCash, TThen::PaidWithThesePayments, nullptr},
        {"a lost sale, paid, other payments on the till now", 3, kCash, 0, true, kCardAndCash, TThen::PaidWithoutThem,
         nullptr},
        {"reserved by the lost commit, paid elsewhere since", 3, kReserve, 0, true, kCash, TThen::PaidWithoutThem, nullptr},
        {"put on the waiting list by the lost commit, asked again", 3, kWaitingList, 4, false, kWaitingList,
         TThen::WaitingListAlready, nullptr},
    };
    int orderId = 61000;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ++orderId;
        ASSERT_TRUE(HoldOrderInDoubt(orderId, c.StatusAtSending, c.LostPayments));
        Fill(dm->TableOrderPaymentTypes, c.PaymentsNow);
        LookUpAnswers(orderId, QStringLiteral(R"({"orderId":%1,"orderStatus":)") + QString::number(c.StatusNow)
                                   + QStringLiteral(R"(,"OrderIsPayed":)") + QString::fromLatin1(c.PaidNow ? "true" : "false")
                                   + QStringLiteral(R"(,"orderDetails":[]})"));
        backend.On("POST", "/CommitOrder",
                   TFakeAnswer::Json(QStringLiteral(R"({"OrderId":%1,"TransactieStatus":0})").arg(orderId).toStdString()));
        const auto result = Commit();
        ASSERT_TRUE(result.has_value());
        const bool goes = c.Then == TThen::CommitGoes;
        EXPECT_EQ(Paths(), goes ? QStringList({"/GetOrderDetails", "/CommitOrder"}) : QStringList({"/GetOrderDetails"}));
        EXPECT_FALSE(result->HasError()) << result->Message.toStdString();
        EXPECT_FALSE(dm->CommitOutcomeUnknown()) << "the back end's state settles the doubt";
        EXPECT_EQ(dm->OrderCommitFoundDone(), !goes);
        const QString said = result->Message;
        EXPECT_EQ(said.contains(QStringLiteral("was al afgerond")), c.Then == TThen::PaidWithThesePayments) << said.toStdString();
        EXPECT_EQ(said.contains(QStringLiteral("niets dubbel afgerekend")), c.Then == TThen::PaidWithThesePayments)
            << said.toStdString();
        EXPECT_EQ(said.contains(QStringLiteral("niet verstuurd")), c.Then == TThen::PaidWithoutThem) << said.toStdString();
        EXPECT_EQ(said.contains(QStringLiteral("was al gereserveerd, niet betaald")), c.Then == TThen::ReservedAlready)
            << said.toStdString();
        EXPECT_EQ(said.contains(QStringLiteral("stond al op de wachtlijst")), c.Then == TThen::WaitingListAlready)
            << said.toStdString();
        if (c.Then == TThen::ReservedAlready || c.Then == TThen::WaitingListAlready)
            EXPECT_FALSE(said.contains(QStringLiteral("betaald en"))) << "a reservation is not said to be paid";
        if (goes) {
            const auto sent = Sent("/CommitOrder");
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].Header("tilloraMode"), c.ModeSent);
            EXPECT_EQ(PaymentsOf(sent[0]).size(), QJsonDocument::fromJson(c.PaymentsNow).array().size())
                << "the payments on the till go with it";
        }
    }
}

// An order made a reservation by a lost commit, thrown away: nothing is discarded, and the cashier reads
// that it is reserved, not that it was paid.
TEST_F(CommittedOrderTest, TheTrashOverAReservationTheLostCommitMadeDoesNotSayPaid)
{
    ASSERT_TRUE(HoldOrderInDoubt(61101, 3, kReserve));
    LookUpAnswers(61101, QStringLiteral(R"({"orderId":%1,"orderStatus":2,"OrderIsPayed":false})"));
    ASSERT_TRUE(Drop(0).has_value());
    EXPECT_EQ(Paths(), QStringList({"/GetOrderDetails"})) << "nothing is discarded";
    const QString all = NoticeTexts();
    EXPECT_FALSE(all.contains(QStringLiteral("en betaald"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("was al afgerond"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Bestelling 61101 is gereserveerd, niet betaald"))) << all.toStdString();
    EXPECT_EQ(FoundCommitted, QList<int>({61101})) << "opened as it stands";
}

// A reservation paid off whose answer was lost, then its removal (all of it, or one line): nothing is
// booked back before the look-up. Found paid, no removal goes out (no payment type -1) and the cashier
// reads that it is paid and that booking back refunds money; found still a reservation, the removal goes
// out once; without an answer nothing goes.
TEST_F(CommittedOrderTest, AReservationsRemovalWaitsForThePayOffInDoubt)
{
    backend.On("POST", "/BookbackOrderItems",
               TFakeAnswer::Json(R"({"BookbackedOrderId":0,"notification":4,"message":"","orderDetails":[]})"));
    struct TCase
    {
        const char* Name;
        bool OneLine;
        const char* LookUp;   // nullptr: the look-up is dropped
        int BookbacksAfter;
        const char* Told;
    };
    const TCase cases[] = {
        {"all of it, found paid", false, R"({"orderId":%1,"orderStatus":0,"OrderIsPayed":true,"orderDetails":[]})", 0,
         "is betaald"},
        {"one line, found paid", true, R"({"orderId":%1,"orderStatus":0,"OrderIsPayed":true,"orderDetails":[]})", 0,
         "is betaald"},
        {"flagged paid, status a reservation", false, R"({"orderId":%1,"orderStatus":2,"OrderIsPayed":true})", 0,
         "is betaald"},
        {"all of it, still a reservation", false, R"({"orderId":%1,"orderStatus":2,"OrderIsPayed":false})", 1, nullptr},
        {"one line, still a reservation", true, R"({"orderId":%1,"orderStatus":2,"OrderIsPayed":false})", 1, nullptr},
        {"no answer", false, nullptr, 0, "Het is nog niet bekend"},
    };
    int orderId = 60990;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ++orderId;
        ASSERT_TRUE(HoldOrderInDoubt(orderId, 2, kCash));
        FoundCommitted.clear();
        if (c.LookUp)
            backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(QString::fromLatin1(c.LookUp).arg(orderId).toStdString()));
        else
            backend.On("GET", "/GetOrderDetails", TFakeAnswer::Dropped());
        // The reservation's removal: nothing checked for all of it, one line for a line.
        dm->OrderSelectAllItems(false, 0);
        if (c.OneLine)
            dm->SetIsCheckedFlag(orderId * 10 + 1, true);
        dm->OrderCalcTotals();
        const auto outcome = Bookback(-1);
        ASSERT_TRUE(outcome.has_value());
        const QStringList paths = Paths();
        ASSERT_FALSE(paths.isEmpty());
        EXPECT_EQ(paths.first(), QStringLiteral("/GetOrderDetails")) << "looked up before anything is booked back";
        const auto sent = Sent("/BookbackOrderItems");
        EXPECT_EQ(int(sent.size()), c.BookbacksAfter);
        for (const auto& r : sent)
            EXPECT_EQ(r.Header("paymentTypeId"), "-1");
        if (c.Told)
            EXPECT_TRUE(outcome->Result.Message.contains(QString::fromLatin1(c.Told))) << outcome->Result.Message.toStdString();
        if (c.BookbacksAfter == 0 && c.LookUp) {
            EXPECT_TRUE(outcome->Result.Message.contains(QStringLiteral("geld terug"))) << outcome->Result.Message.toStdString();
            EXPECT_EQ(FoundCommitted, QList<int>({orderId})) << "opened again as it stands";
        }
        EXPECT_EQ(dm->CommitOutcomeUnknown(), c.LookUp == nullptr);
        dm->CommitDoubtAnsweredByCashier(orderId, false);
    }
}

// The till reads the order by the one reading: an order the back end flags paid with status 2 is a paid
// order, not a reservation to pay off or to remove, and its lines are never removed without a refund.
TEST_F(CommittedOrderTest, AnOrderFlaggedPaidIsAPaidOrderWhateverItsStatus)
{
    backend.On("POST", "/BookbackOrderItems",
               TFakeAnswer::Json(R"({"BookbackedOrderId":0,"notification":4,"message":"","orderDetails":[]})"));
    SetMember(R"([{"HasReservations":true}])");
    HoldOrder(60980, 2, "[]");
    dm->TableOrder->Edit();
    dm->TableOrder->FieldByName(QStringLiteral("IsPayed")).SetAsBoolean(true);
    dm->TableOrder->Post();
    dm->AutomaticallyDetermineTilloraMode();
    EXPECT_EQ(dm->DeskOrderState(), TOrderState::Committed);
    EXPECT_EQ(EnumName(dm->CurrentTilloraMode), QStringLiteral("Afhalen")) << "collect, not pay off";
    EXPECT_TRUE(dm->OrderIsPayed());
    EXPECT_FALSE(dm->OrderIsReservation());
    EXPECT_TRUE(dm->RebookIsForSoldOrder()) << "its tickets were paid, so they may be rebooked";
    const auto removal = Bookback(-1);
    ASSERT_TRUE(removal.has_value());
    EXPECT_TRUE(removal->Result.HasError());
    EXPECT_EQ(removal->Id, -1);
    EXPECT_TRUE(removal->Result.Message.contains(QStringLiteral("Terugboeken betaalt geld terug")))
        << removal->Result.Message.toStdString();
    EXPECT_TRUE(Sent("/BookbackOrderItems").empty());
    // Booked back to a payment type, the money is refunded as for any paid order.
    const auto refund = Bookback(1);
    ASSERT_TRUE(refund.has_value());
    ASSERT_EQ(Sent("/BookbackOrderItems").size(), 1u);
    EXPECT_EQ(Sent("/BookbackOrderItems")[0].Header("paymentTypeId"), "1");
}

// A lost commit found paid, and the look-up names the order's payments: what the cashier reads is what was
// found. The payments on the till that are the order's own (those sent, or the order's as loaded, also
// after a restart that read the doubt back from disk) are never the till's to settle with the customer;
// payments on the order the till did not send, and a card charged that is not part of the order, are
// named in the message itself, and then it never says that nothing was paid twice.
TEST_F(CommittedOrderTest, ALostCommitFoundPaidSaysWhichPaymentsAreTheOrders)
{
    constexpr const char* kFoundCardAndCash = R"([{"Id":1,"Name":"Cadeaubon","PaymentTypeId":12,"Amount":12.5,
        "ExternalTypeId":2,"ExternalRef1":"***4433"},{"Id":2,"Name":"Contant","PaymentTypeId":1,"Amount":12.5}])";
    constexpr const char* kFoundOtherCash = R"([{"Id":1,"Name":"Contant","PaymentTypeId":1,"Amount":25}])";
    constexpr const char* kLoadedCardAndCash = R"([{"Id":1,"PaymentTypeId":12,"Amount":12.5,"ExternalTypeId":2,
        "ExternalRef1":"GC-00000000004433","ExtenalIsComplete":true},{"Id":2,"PaymentTypeId":1,"Amount":12.5}])";
    struct TCase
    {
        const char* Name;
        const char* TillNow;     // the payments on the till at the press (nullptr: none)
        bool Restart;            // the doubt read back from disk before the press
        const char* Found;       // the order's payments as the look-up names them
        bool NothingTwice;       // "niets dubbel afgerekend"
        QStringList Named;       // named in the message itself
    };
    const TCase cases[] = {
        {"the card and cash sent, found with them", kCardAndCash, false, kFoundCardAndCash, true, {}},
        {"the card and cash sent, found paid with other cash", kCardAndCash, false, kFoundOtherCash, false,
         {QStringLiteral("Contant € 25,00"), QStringLiteral("***4433"), QStringLiteral("€ 12,50"),
          QStringLiteral("verreken ze met de klant")}},
        {"after a restart, the till showing no payment", nullptr, true, kFoundCardAndCash, true, {}},
        {"after a restart, the till showing the order's own payments", kLoadedCardAndCash, true, kFoundCardAndCash, true, {}},
    };
    const QTemporaryDir folder;
    dm->Doubts().Open(folder.filePath(QStringLiteral("doubts.json")));
    int orderId = 61500;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ++orderId;
        // A reservation paid off by card and cash whose answer was lost.
        ASSERT_TRUE(HoldOrderInDoubt(orderId, 2, kCardAndCash));
        if (c.Restart) {
            dm->Doubts().Read();
            ASSERT_TRUE(dm->CommitOutcomeUnknown()) << "the doubt was kept on disk";
        }
        if (c.TillNow)
            Fill(dm->TableOrderPaymentTypes, c.TillNow);
        else
            dm->TableOrderPaymentTypes->Close();
        LookUpAnswers(orderId, QStringLiteral(R"({"orderId":%1,"orderStatus":0,"OrderIsPayed":true,"orderDetails":[],)"
                                              R"("paymentDetails":)")
                                   + QString::fromLatin1(c.Found) + u'}');
        const auto result = Commit();
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(Paths(), QStringList({"/GetOrderDetails"})) << "nothing goes again";
        EXPECT_TRUE(dm->OrderCommitFoundDone());
        const QString said = result->Message;
        EXPECT_EQ(said.contains(QStringLiteral("niets dubbel afgerekend")), c.NothingTwice) << said.toStdString();
        EXPECT_EQ(said.contains(QStringLiteral("Verreken ze met de klant"), Qt::CaseInsensitive), !c.NothingTwice)
            << said.toStdString();
        for (const QString& named : c.Named)
            EXPECT_TRUE(said.contains(named)) << named.toStdString() << " in: " << said.toStdString();
    }
}
