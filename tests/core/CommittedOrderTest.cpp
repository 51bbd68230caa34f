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

#include <algorithm>
#include <memory>
#include <optional>

namespace {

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

    // Order `id`, open, with two checked lines and a cash payment, as the till holds it.
    void HoldOrder(int id)
    {
        SetOrder(id, 3);
        Fill(dm->TableOrderDetails, QStringLiteral(R"([
            {"OrderId":%1,"OrderItemId":%2,"TicketTypeId":101,"SalePrice":12.5,"Count":1,"IsChecked":true},
            {"OrderId":%1,"OrderItemId":%3,"TicketTypeId":101,"SalePrice":12.5,"Count":1,"IsChecked":true}])")
                                        .arg(id)
                                        .arg(id * 10 + 1)
                                        .arg(id * 10 + 2)
                                        .toUtf8()
                                        .constData());
        Fill(dm->TableOrderPaymentTypes, R"([{"Id":1,"PaymentTypeId":1,"Amount":25}])");
    }
    // Order `id` whose commit went out and lost its answer.
    ::testing::AssertionResult HoldOrderInDoubt(int id)
    {
        HoldOrder(id);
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
    std::optional<TServerResult> Commit()
    {
        std::optional<TServerResult> out;
        dm->OrderCommit(false, false, false, false, [&](const TServerResult& r) { out = r; });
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
