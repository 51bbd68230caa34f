// A commit whose answer was lost is judged by what it set out to do (pay, reserve, waiting list): the
// look-up settles it as done only when the order stands as that commit would have left it, and a commit
// the cashier asks for now goes out once at the order's state now. A book back waits for the doubt as
// every change of the order does, and a paid order's lines are never removed as a reservation's.
#include "core/ExchangeOutcome.h"
#include "core/Logging.h"
#include "core/MessageBus.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "tests/core/OrderFixture.h"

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

class CommitAimTest : public TOrderFixture
{
protected:
    void SetUp() override
    {
        TOrderFixture::SetUp();
        WriteToLog().SetFolder(fLogDir.path());
        helper = std::make_unique<TdmHelper>();
        Fill(dm->TableTilloras, R"([{"id":1,"name":"Kassa Hal","tilloraType":0,"sortOrder":"1"}])");
        Fill(dm->TableAccount, R"([{"id":7,"name":"Demo Kassamedewerker"}])");
        SetMember(R"([{"HasReservations":true,"HasWaitingList":true}])");
        uCommon::CurrentShowId = 31;
        fNotices = TMsg::Subscribe<TNotificationItem>([this](const TNotificationItem& n) { Notices << n.msg; });
        fFound = TMsg::Subscribe<TOrderFoundCommittedMessage>([this](TOrderFoundCommittedMessage m) { Reopened << m.OrderId; });
    }
    void TearDown() override
    {
        TMsg::UnSubscribe<TNotificationItem>(fNotices);
        TMsg::UnSubscribe<TOrderFoundCommittedMessage>(fFound);
        helper.reset();
        WriteToLog().SetFolder({});
        TOrderFixture::TearDown();
    }

    // Order `id` with two checked lines of 12,50 at `status`, paid with `payments`.
    void HoldOrder(int id, int status, const char* payments)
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
    ::testing::AssertionResult LoseCommit()
    {
        backend.On("POST", "/CommitOrder", TFakeAnswer::Dropped());
        if (!Commit().has_value() || !dm->CommitOutcomeUnknown())
            return ::testing::AssertionFailure() << "no commit in doubt";
        backend.ClearRequests();
        return ::testing::AssertionSuccess();
    }
    void LookUpAnswers(int id, int status, bool paid)
    {
        backend.On("GET", "/GetOrderDetails",
                   TFakeAnswer::Json(QStringLiteral(R"({"orderId":%1,"orderStatus":%2,"OrderIsPayed":%3,"orderDetails":[]})")
                                         .arg(id)
                                         .arg(status)
                                         .arg(paid ? "true" : "false")
                                         .toStdString()));
    }
    std::optional<TServerResult> Commit()
    {
        std::optional<TServerResult> out;
        dm->OrderCommit(false, false, false, false, [&](const TServerResult& r) { out = r; });
        EXPECT_TRUE(WaitFor([&] { return out.has_value(); }));
        return out;
    }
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
    QStringList Paths() const
    {
        QStringList out;
        for (const TFakeRequest& r : backend.Requests())
            out << QString::fromStdString(r.Path);
        return out;
    }
    static QJsonArray PaymentsOf(const TFakeRequest& r)
    {
        return QJsonDocument::fromJson(QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header("orderPayments"))).toUtf8())
            .array();
    }

    QTemporaryDir fLogDir;
    std::unique_ptr<TdmHelper> helper;
    QStringList Notices;
    QList<int> Reopened;
    int fNotices = 0;
    int fFound = 0;
};

} // namespace

// What the lost commit asked for decides whether the look-up's state shows it done; what the cashier asks
// for now goes out once at that state, or nothing goes and the cashier reads what the order is. "Niets
// dubbel afgerekend" is said only when the payments on the till went with the commit found done.
TEST_F(CommitAimTest, ALostCommitIsJudgedByWhatItSetOutToDo)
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
        HoldOrder(orderId, c.StatusAtSending, c.LostPayments);
        ASSERT_TRUE(LoseCommit());
        Fill(dm->TableOrderPaymentTypes, c.PaymentsNow);
        LookUpAnswers(orderId, c.StatusNow, c.PaidNow);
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
TEST_F(CommitAimTest, TheTrashOverAReservationTheLostCommitMadeDoesNotSayPaid)
{
    backend.On("POST", "/DiscardOrder", TFakeAnswer::Json(R"({"notification":4,"message":""})"));
    HoldOrder(61101, 3, kReserve);
    ASSERT_TRUE(LoseCommit());
    LookUpAnswers(61101, 2, false);
    std::optional<std::pair<bool, bool>> out;
    dm->OrderDeleteItems(0, [&](bool deleted, bool refused) { out = std::make_pair(deleted, refused); });
    ASSERT_TRUE(WaitFor([&] { return out.has_value(); }));
    QTest::qWait(50);
    EXPECT_EQ(Paths(), QStringList({"/GetOrderDetails"})) << "nothing is discarded";
    const QString all = Notices.join(u'|');
    EXPECT_FALSE(all.contains(QStringLiteral("en betaald"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("was al afgerond"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Bestelling 61101 is gereserveerd, niet betaald"))) << all.toStdString();
    EXPECT_EQ(Reopened, QList<int>({61101})) << "opened as it stands";
}

// A reservation paid off whose answer was lost, then its removal (all of it, or one line): nothing is
// booked back before the look-up. Found paid, no removal goes out (no payment type -1) and the cashier
// reads that it is paid and that booking back refunds money; found still a reservation, the removal goes
// out once; without an answer nothing goes.
TEST_F(CommitAimTest, AReservationsRemovalWaitsForThePayOffInDoubt)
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
        HoldOrder(orderId, 2, kCash);
        ASSERT_TRUE(LoseCommit());
        Reopened.clear();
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
            EXPECT_EQ(Reopened, QList<int>({orderId})) << "opened again as it stands";
        }
        EXPECT_EQ(dm->CommitOutcomeUnknown(), c.LookUp == nullptr);
        dm->CommitDoubtAnsweredByCashier(orderId, false);
    }
}

// The till reads the order by the one reading: an order the back end flags paid with status 2 is a paid
// order, not a reservation to pay off or to remove, and its lines are never removed without a refund.
TEST_F(CommitAimTest, AnOrderFlaggedPaidIsAPaidOrderWhateverItsStatus)
{
    backend.On("POST", "/BookbackOrderItems",
               TFakeAnswer::Json(R"({"BookbackedOrderId":0,"notification":4,"message":"","orderDetails":[]})"));
    HoldOrder(60980, 2, "[]");
    dm->TableOrder->Edit();
    dm->TableOrder->FieldByName(QStringLiteral("IsPayed")).SetAsBoolean(true);
    dm->TableOrder->Post();
    dm->AutomaticallyDetermineTilloraMode();
    EXPECT_EQ(dm->DeskOrderState(), TOrderState::Committed);
    EXPECT_EQ(EnumName(dm->CurrentTilloraMode), QStringLiteral("Afhalen")) << "collect, not pay off";
    EXPECT_TRUE(dm->OrderIsPayed());
    EXPECT_FALSE(dm->OrderIsReservation());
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
