// Book back, the release of a table booking, rebook and the linked-order look-ups, against the fake
// back end.
#include "core/uDmMain.h"
#include "tests/core/DemoSaleFixture.h"
#include "tests/core/OrderFixture.h"
#include "tests/fakes/UnclearAnswers.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

namespace {

class BookbackTest : public TOrderFixture
{
protected:
    void SetUp() override
    {
        TOrderFixture::SetUp();
        fNoticeId = TMsg::Subscribe<TNotificationItem>([this](const TNotificationItem& n) {
            Notices << n;
            Events << QStringLiteral("notice ") + n.msg;
        });
        fBookbackId = TMsg::Subscribe<TBookbackMessage>([this](const TBookbackMessage& m) {
            ForceReload = m.ForceReload;
            Events << QStringLiteral("bookback");
        });
        Fill(dm->TableTilloras, R"([{"id":2,"name":"Kassa Foyer"}])");
        backend.On("POST", "/BookbackOrderItems", TFakeAnswer::Json(R"({"BookbackedOrderId":950,"notification":4,
            "message":"","orderDetails":[{"OrderId":900,"OrderItemId":43,"BookedBackIn":950,"IsChecked":true},
            {"OrderId":900,"OrderItemId":42,"IsChecked":true}]})"));
    }
    void TearDown() override
    {
        TMsg::UnSubscribe<TNotificationItem>(fNoticeId);
        TMsg::UnSubscribe<TBookbackMessage>(fBookbackId);
        TOrderFixture::TearDown();
    }

    // Order 900 (or `orderId`) with lines 43 and 42 (both 12.50), those in `checked` checked, totals
    // worked out.
    void SetPaidOrder(QList<int> checked, int status = 0, int orderId = 900)
    {
        SetOrder(orderId, status);
        Fill(dm->TableOrderDetails,
             QStringLiteral(R"([{"OrderId":%3,"OrderItemId":43,"SalePrice":12.5,"IsChecked":%1,"TicketScanStatus":"N"},
                                {"OrderId":%3,"OrderItemId":42,"SalePrice":12.5,"IsChecked":%2,"TicketScanStatus":"N"}])")
                 .arg(checked.contains(43) ? "true" : "false", checked.contains(42) ? "true" : "false")
                 .arg(orderId)
                 .toUtf8()
                 .constData());
        dm->OrderCalcTotals();
    }

    struct TOutcome
    {
        TServerResult Result;
        int Id = 0;
    };
    std::optional<TOutcome> Bookback(bool forget = false, bool wait = true)
    {
        std::optional<TOutcome> out;
        dm->OrderBookback(2, 12, [&](const TServerResult& r, int id) {
            out = TOutcome{r, id};
            Events << QStringLiteral("callback");
        }, forget);
        if (wait)
            EXPECT_TRUE(WaitFor([&] { return out.has_value(); }));
        return out;
    }

    QList<TNotificationItem> Notices;
    std::optional<bool> ForceReload;
    int fNoticeId = 0;
    int fBookbackId = 0;
};

TEST_F(BookbackTest, RefusalsAnswerAtOnceAndSendNothing)
{
    // No order, and nothing checked on a paid order: refused with the reason.
    auto out = Bookback(false, false);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->Id, -1);
    EXPECT_TRUE(out->Result.HasError());
    EXPECT_EQ(out->Result.Message, "Er is geen bestelling geladen om terug te boeken.");

    SetPaidOrder({});
    out = Bookback(false, false);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->Id, -1);
    EXPECT_TRUE(out->Result.HasError());
    EXPECT_EQ(out->Result.Message, "Selecteer eerst de regels die u wilt terugboeken.");

    // The selection changed after the totals were worked out.
    SetPaidOrder({43});
    dm->SetIsCheckedFlag(42, true);
    out = Bookback(false, false);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->Id, -1);
    ASSERT_EQ(Notices.size(), 1);
    EXPECT_EQ(Notices[0].msg, "Het aantal geselecteerde items klopt niet met het totaal. Maak een nieuwe selectie");
    EXPECT_EQ(Notices[0].NotificationType, TNotificationType::ErrorPopup);
    EXPECT_FALSE(ForceReload.has_value());
    QTest::qWait(100);
    EXPECT_EQ(backend.RequestCount(), 0u);
}

TEST_F(BookbackTest, BookbackSendsTheCheckedLinesAndEndsBookedBack)
{
    SetPaidOrder({43});
    dm->CurrentTilloraMode = TTilloraMode::Afhalen;
    const auto out = Bookback();
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(out->Result.HasError()) << out->Result.Message.toStdString();
    EXPECT_EQ(out->Id, 950);
    EXPECT_EQ(Events, QStringList({"callback", "bookback"}));
    const TFakeRequest r = backend.LastRequest();
    EXPECT_EQ(r.Path, "/BookbackOrderItems");
    EXPECT_EQ(r.Header("tilloraMode"), "Afhalen");
    EXPECT_EQ(r.Header("orderId"), "900");
    EXPECT_EQ(r.Header("paymentTypeId"), "12");
    EXPECT_EQ(r.Header("bookbackTilloraId"), "2");
    const QJsonArray lines = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).array();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].toObject()["orderItemId"].toInt(), 43);

    EXPECT_EQ(dm->CurrentTilloraMode, TTilloraMode::IsTeruggeboektAndNietAfgehaald);
    EXPECT_FALSE(Checked(dm->TableOrderDetails, 43)) << "booked back: unchecked";
    EXPECT_TRUE(Checked(dm->TableOrderDetails, 42));
    EXPECT_EQ(dm->TableOrderId(), 900);
    EXPECT_EQ(ForceReload, false);
}

TEST_F(BookbackTest, ASecondBookbackWhileTheFirstIsUnderWaySendsNothing)
{
    SetPaidOrder({43});
    TFakeAnswer slow = TFakeAnswer::Json(R"({"BookbackedOrderId":950})");
    slow.Delay = std::chrono::milliseconds(500);
    backend.On("POST", "/BookbackOrderItems", slow);
    const auto first = Bookback(false, false);
    EXPECT_FALSE(first.has_value());
    EXPECT_TRUE(dm->OrderBookbackIsBusy());
    const auto second = Bookback(false, false);
    ASSERT_TRUE(second.has_value()) << "refused at once";
    EXPECT_EQ(second->Id, -1);
    EXPECT_EQ(second->Result.Message, "Het terugboeken is al bezig. Een ogenblik geduld.");
    ASSERT_TRUE(WaitFor([&] { return !dm->OrderBookbackIsBusy(); }));
    QTest::qWait(100);
    EXPECT_EQ(Sent("/BookbackOrderItems").size(), 1u);
}

// The book back is kept in the book of doubts on disk before it goes out: a restart between the lost answer
// and the next press keeps the lines in doubt.
TEST_F(BookbackTest, AfterALostAnswerTheLinesAreAskedBeforeASecondBookback)
{
    struct TCase
    {
        const char* Name;
        int BookedBackIn;
        bool SentAgain;
        bool Restarted;
    };
    const QString file = fDir.filePath(QStringLiteral("RequestsInDoubt.json"));
    for (const TCase c : {TCase{"the back end booked them back", 950, false, false}, TCase{"not booked back yet", 0, true, false},
                          TCase{"booked back, the program started again", 950, false, true},
                          TCase{"not booked back, the program started again", 0, true, true}}) {
        SCOPED_TRACE(c.Name);
        dm->Doubts().Open(file);
        SetPaidOrder({43});
        backend.ClearRequests();
        backend.On("POST", "/BookbackOrderItems", TFakeAnswer::Dropped());
        auto out = Bookback();
        ASSERT_TRUE(out.has_value());
        EXPECT_TRUE(out->Result.HasError());
        EXPECT_TRUE(dm->BookbackOutcomeUnknown());
        if (c.Restarted) {
            dm.reset();
            dm = std::make_unique<TdmMain>();
            dm->RESTClientMain->BaseURL = backend.BaseUrl();
            dm->Doubts().Open(file);
            Fill(dm->TableTilloras, R"([{"id":2,"name":"Kassa Foyer"}])");
        }

        backend.On("GET", "/GetOrderDetails",
                   TFakeAnswer::Json(QStringLiteral(R"({"orderId":900,"orderStatus":0,"orderDetails":[
                       {"OrderId":900,"OrderItemId":43,"BookedBackIn":%1},{"OrderId":900,"OrderItemId":42,"BookedBackIn":0}]})")
                                         .arg(c.BookedBackIn)
                                         .toStdString()));
        backend.On("POST", "/BookbackOrderItems", TFakeAnswer::Json(R"({"BookbackedOrderId":951})"));
        ForceReload.reset();
        SetPaidOrder({43});   // the cashier selects the same line again
        out = Bookback();
        ASSERT_TRUE(out.has_value());
        EXPECT_FALSE(out->Result.HasError()) << out->Result.Message.toStdString();
        EXPECT_EQ(Sent("/GetOrderDetails").size(), 1u);
        EXPECT_EQ(Sent("/BookbackOrderItems").size(), c.SentAgain ? 2u : 1u) << "nothing is booked back twice";
        EXPECT_EQ(out->Id, c.SentAgain ? 951 : 0);
        EXPECT_EQ(ForceReload, c.SentAgain ? std::optional<bool>(false) : std::optional<bool>(true));
        EXPECT_FALSE(dm->BookbackOutcomeUnknown());
    }
}

// A load of the order that answers while another book back of it is on its way settles the lines in doubt
// before it, never that send: its own answer, lost, keeps its lines in doubt.
TEST_F(BookbackTest, ALoadThatAnswersBeforeABookbackOnItsWaySettlesNothingOfIt)
{
    SetPaidOrder({43});
    backend.On("POST", "/BookbackOrderItems", TFakeAnswer::Dropped());
    ASSERT_TRUE(Bookback().has_value());
    ASSERT_TRUE(dm->BookbackOutcomeUnknown());

    // The load goes first and is held; the book back of line 42 is pressed meanwhile and waits behind it.
    auto release = std::make_shared<std::atomic<bool>>(false);
    backend.On("GET", "/GetOrderDetails", [release](const TFakeRequest&) {
        FakeWaitUntil([&] { return release->load(); }, std::chrono::seconds(10));
        return TFakeAnswer::Json(R"({"orderId":900,"orderStatus":0,"orderDetails":[
            {"OrderId":900,"OrderItemId":43,"BookedBackIn":950},{"OrderId":900,"OrderItemId":42,"BookedBackIn":0}]})");
    });
    bool loaded = false;
    dm->OrderLoad(900, [&](const TServerResult&) { loaded = true; });
    ASSERT_TRUE(WaitFor([&] { return Sent("/GetOrderDetails").size() == 1; }));
    SetPaidOrder({42});
    const auto second = Bookback(false, false);
    *release = true;
    ASSERT_TRUE(WaitFor([&] { return loaded && Sent("/BookbackOrderItems").size() == 2 && !dm->OrderBookbackIsBusy(); }));
    QTest::qWait(50);

    SetPaidOrder({42});
    EXPECT_TRUE(dm->BookbackOutcomeUnknown()) << "line 42's lost book back stays in doubt";
    EXPECT_EQ(dm->CheckedLinesWithBookbackInDoubt(), QList<int>{42});
}

// Only the back end's own confirmation or refusal settles a book back. After any other answer the lines
// may have been booked back: the next press asks for the order first and sends the book back again only
// when the lines are not booked back yet. A refusal is not asked about; a confirmation goes out once.
TEST_F(BookbackTest, AnAnswerThatNeitherConfirmsNorRefusesIsAskedAboutBeforeTheNextBookback)
{
    const TFakeAnswer confirmation = TFakeAnswer::Json(R"({"BookbackedOrderId":951})");
    for (const TExchangeAnswerCase& c : MoneyAnswerCases(BackendRefusal(), confirmation)) {
        for (const bool carriedOut : {true, false}) {
            if ((c.Meaning == TAnswerMeaning::Refused && carriedOut) || (c.Meaning == TAnswerMeaning::Confirmed && !carriedOut))
                continue;
            SCOPED_TRACE(c.Name + (carriedOut ? ", carried out" : ", not carried out"));
            SetPaidOrder({43});
            dm->CurrentTilloraMode = TTilloraMode::Afhalen;
            backend.ClearRequests();
            auto bookedBack = std::make_shared<std::atomic<bool>>(false);
            backend.On("POST", "/BookbackOrderItems", [=](const TFakeRequest&) {
                if (carriedOut)
                    *bookedBack = true;
                return c.Answer;
            });
            backend.On("GET", "/GetOrderDetails", [=](const TFakeRequest&) {
                return TFakeAnswer::Json(QStringLiteral(R"({"orderId":900,"orderStatus":0,"orderDetails":[
                    {"OrderId":900,"OrderItemId":43,"BookedBackIn":%1},{"OrderId":900,"OrderItemId":42,"BookedBackIn":0}]})")
                                             .arg(*bookedBack ? 950 : 0)
                                             .toStdString());
            });
            auto out = Bookback();
            ASSERT_TRUE(out.has_value());
            const bool unknown = c.Meaning == TAnswerMeaning::Unknown;
            EXPECT_EQ(dm->BookbackOutcomeUnknown(), unknown);
            EXPECT_EQ(out->Result.HasError(), c.Meaning != TAnswerMeaning::Confirmed) << out->Result.Message.toStdString();
            // Only a confirmation books the lines back: the cashier refunds nothing the back end refused.
            EXPECT_EQ(dm->CurrentTilloraMode == TTilloraMode::IsTeruggeboektAndNietAfgehaald,
                      c.Meaning == TAnswerMeaning::Confirmed);
            if (c.Meaning == TAnswerMeaning::Confirmed) {
                EXPECT_EQ(Sent("/BookbackOrderItems").size(), 1u);
                EXPECT_EQ(out->Id, 951);
                continue;
            }

            // The next press, on the same line.
            backend.On("POST", "/BookbackOrderItems", [=](const TFakeRequest&) {
                *bookedBack = true;
                return confirmation;
            });
            SetPaidOrder({43});
            out = Bookback();
            ASSERT_TRUE(out.has_value());
            EXPECT_FALSE(out->Result.HasError()) << out->Result.Message.toStdString();
            QStringList paths;
            for (const auto& r : backend.Requests())
                paths << QString::fromStdString(r.Path);
            const QStringList expected = !unknown     ? QStringList{"/BookbackOrderItems", "/BookbackOrderItems"}
                                         : carriedOut ? QStringList{"/BookbackOrderItems", "/GetOrderDetails"}
                                                      : QStringList{"/BookbackOrderItems", "/GetOrderDetails",
                                                                    "/BookbackOrderItems"};
            EXPECT_EQ(paths, expected);
            EXPECT_FALSE(dm->BookbackOutcomeUnknown());
        }
    }
}

// The look-up after a lost book back settles only what it names of the lines in doubt, numbers as
// numbers or as their text. A line it leaves unsaid (no list, the line missing, its booked-back order
// missing or no number) and an answer that is not the back end's own leave the book back unknown:
// nothing goes out again, the cashier is told, and the next press asks again.
TEST_F(BookbackTest, TheLookUpAfterALostBookbackSettlesOnlyWhatItNamesOfTheLinesInDoubt)
{
    enum class TSays { BookedBack, NotBookedBack, Unknown };
    struct TCase
    {
        const char* Name;
        TFakeAnswer LookUp;   // %1: the order's id
        TSays Says;
    };
    const auto order = [](const char* body) { return TFakeAnswer::Json(body); };
    const TCase cases[] = {
        {"booked back, ids as text", order(R"({"orderId":"%1","orderStatus":"0","orderDetails":[
            {"OrderItemId":"43","BookedBackIn":"950"},{"OrderItemId":"42","BookedBackIn":"0"}]})"), TSays::BookedBack},
        {"not booked back, ids as text", order(R"({"orderId":%1,"orderStatus":0,"orderDetails":[
            {"OrderItemId":"43","BookedBackIn":"0"}]})"), TSays::NotBookedBack},
        {"no lines", order(R"({"orderId":%1,"orderStatus":0})"), TSays::Unknown},
        {"lines that are no list", order(R"({"orderId":%1,"orderDetails":{"OrderItemId":43,"BookedBackIn":950}})"), TSays::Unknown},
        {"the line in doubt missing", order(R"({"orderId":%1,"orderDetails":[{"OrderItemId":42,"BookedBackIn":0}]})"), TSays::Unknown},
        {"its booked-back order missing", order(R"({"orderId":%1,"orderDetails":[{"OrderItemId":43}]})"), TSays::Unknown},
        {"its booked-back order no number", order(R"({"orderId":%1,"orderDetails":[{"OrderItemId":43,"BookedBackIn":"ja"}]})"), TSays::Unknown},
        {"its booked-back order null", order(R"({"orderId":%1,"orderDetails":[{"OrderItemId":43,"BookedBackIn":null}]})"), TSays::Unknown},
        {"another order", order(R"({"orderId":1,"orderDetails":[{"OrderItemId":43,"BookedBackIn":0}]})"), TSays::Unknown},
        {"{}", order("{}"), TSays::Unknown},
        {"not JSON", TFakeAnswer::Text("<html><body>OK</body></html>", 200, "text/html"), TSays::Unknown},
        {"the error flag alone", order(R"({"hasError":1,"orderId":%1,"orderDetails":[{"OrderItemId":43,"BookedBackIn":0}]})"), TSays::Unknown},
        {"504", TFakeAnswer::Text("", 504), TSays::Unknown},
    };
    int orderId = 9000;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ++orderId;   // an order of its own per case: what one case leaves in doubt is not the next case's
        SetPaidOrder({43}, 0, orderId);
        backend.ClearRequests();
        backend.On("POST", "/BookbackOrderItems", TFakeAnswer::Dropped());
        ASSERT_TRUE(Bookback().has_value());
        ASSERT_TRUE(dm->BookbackOutcomeUnknown());

        TFakeAnswer lookUp = c.LookUp;
        lookUp.Body = QString::fromStdString(lookUp.Body).arg(orderId).toStdString();
        backend.On("GET", "/GetOrderDetails", lookUp);
        backend.On("POST", "/BookbackOrderItems", TFakeAnswer::Json(R"({"BookbackedOrderId":951})"));
        SetPaidOrder({43}, 0, orderId);
        Notices.clear();
        const auto out = Bookback();
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(Sent("/GetOrderDetails").size(), 1u);
        if (c.Says == TSays::BookedBack) {
            // The red strip that said the book back was not confirmed gives way to what the look-up found.
            ASSERT_FALSE(Notices.isEmpty());
            EXPECT_EQ(Notices.last().NotificationType, TNotificationType::Information);
            EXPECT_TRUE(Notices.last().msg.startsWith("De regels waren al teruggeboekt")) << Notices.last().msg.toStdString();
        }
        EXPECT_EQ(Sent("/BookbackOrderItems").size(), c.Says == TSays::NotBookedBack ? 2u : 1u);
        EXPECT_EQ(dm->BookbackOutcomeUnknown(), c.Says == TSays::Unknown);
        EXPECT_EQ(out->Result.HasError(), c.Says == TSays::Unknown) << out->Result.Message.toStdString();
        if (c.Says == TSays::Unknown)
            EXPECT_TRUE(out->Result.Message.startsWith("Het is nog niet bekend of de regels al zijn teruggeboekt"))
                << out->Result.Message.toStdString();
    }
}

// A line whose book back is in doubt stays in doubt while other lines of the order are booked back; when
// it is selected again, the order is asked first.
TEST_F(BookbackTest, ALostBookbackStaysInDoubtWhileAnotherLineIsBookedBack)
{
    SetPaidOrder({43});
    backend.On("POST", "/BookbackOrderItems", TFakeAnswer::Dropped());
    ASSERT_TRUE(Bookback().has_value());
    ASSERT_TRUE(dm->BookbackOutcomeUnknown());

    // The back end did book line 43 back; the cashier now books line 42 back, which is answered.
    backend.On("POST", "/BookbackOrderItems", TFakeAnswer::Json(R"({"BookbackedOrderId":952})"));
    SetPaidOrder({42});
    auto out = Bookback();
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(out->Result.HasError()) << out->Result.Message.toStdString();
    EXPECT_EQ(out->Id, 952);
    EXPECT_TRUE(dm->BookbackOutcomeUnknown()) << "line 43 is still in doubt";

    backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(R"({"orderId":900,"orderStatus":0,"orderDetails":[
        {"OrderItemId":43,"BookedBackIn":950},{"OrderItemId":42,"BookedBackIn":952}]})"));
    SetPaidOrder({43});
    out = Bookback();
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(out->Result.HasError()) << out->Result.Message.toStdString();
    QStringList paths;
    for (const auto& r : backend.Requests())
        paths << QString::fromStdString(r.Path);
    EXPECT_EQ(paths, (QStringList{"/BookbackOrderItems", "/BookbackOrderItems", "/GetOrderDetails"}))
        << "line 43 is never booked back twice";
    EXPECT_FALSE(dm->BookbackOutcomeUnknown());
}

// The reload that follows a book back whose answer was lost is its look-up: when the order's lines say
// what became of each line in doubt, the doubt goes, and the cashier reads (and the log keeps) which
// lines were found booked back, with their ticket type and price, and which not. An answer that leaves a
// line unsaid settles nothing and says nothing: the next book back asks again.
TEST_F(BookbackTest, TheReloadAfterALostBookbackSaysWhichLinesItFoundBookedBack)
{
    struct TCase
    {
        const char* Name;
        QList<int> Sent;        // the lines booked back (none: the whole reservation)
        int Status;             // the order's status when sent
        const char* Reloaded;   // the reload's answer
        const char* Said;       // what the cashier reads; none: nothing settled
    };
    const TCase cases[] = {
        {"one line found booked back", {43}, 0,
         R"({"orderId":900,"orderStatus":0,"orderDetails":[
             {"OrderId":900,"OrderItemId":43,"BookedBackIn":950,"TicketTypeName":"Volwassene","SalePrice":12.5},
             {"OrderId":900,"OrderItemId":42,"BookedBackIn":0,"TicketTypeName":"Kind","SalePrice":7}]})",
         "Terugboeken nagekeken: Regel 43 (Volwassene, € 12,50) is teruggeboekt"},
        {"two lines, one found booked back", {42, 43}, 0,
         R"({"orderId":900,"orderStatus":0,"orderDetails":[
             {"OrderId":900,"OrderItemId":43,"BookedBackIn":950,"TicketTypeName":"Volwassene","SalePrice":"12.50"},
             {"OrderId":900,"OrderItemId":42,"BookedBackIn":0,"TicketTypeName":"Kind","SalePrice":7}]})",
         "Terugboeken nagekeken: Regel 43 (Volwassene, € 12,50) is teruggeboekt. Regel 42 (Kind, € 7,00) is niet "
         "teruggeboekt"},
        {"two lines found booked back, one without name or price", {42, 43}, 0,
         R"({"orderId":900,"orderStatus":0,"orderDetails":[
             {"OrderId":900,"OrderItemId":43,"BookedBackIn":950},
             {"OrderId":900,"OrderItemId":42,"BookedBackIn":950,"TicketTypeName":"Kind","SalePrice":7}]})",
         "Terugboeken nagekeken: De regels 42 (Kind, € 7,00) en 43 zijn teruggeboekt"},
        {"a reservation, booked back whole", {}, 2, R"({"orderId":900,"orderStatus":9,"orderDetails":[]})",
         "Terugboeken nagekeken: De reservering is teruggeboekt"},
        {"a line the answer does not name", {43}, 0,
         R"({"orderId":900,"orderStatus":0,"orderDetails":[{"OrderId":900,"OrderItemId":42,"BookedBackIn":0}]})", nullptr},
        {"a line without its state", {43}, 0,
         R"({"orderId":900,"orderStatus":0,"orderDetails":[{"OrderId":900,"OrderItemId":43}]})", nullptr},
        {"another order", {43}, 0,
         R"({"orderId":901,"orderStatus":0,"orderDetails":[{"OrderId":901,"OrderItemId":43,"BookedBackIn":950}]})", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SetPaidOrder(c.Sent, c.Status);
        backend.On("POST", "/BookbackOrderItems", TFakeAnswer::Dropped());
        ASSERT_TRUE(Bookback().has_value());
        ASSERT_TRUE(dm->BookbackOutcomeUnknown());

        backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(c.Reloaded));
        Notices.clear();
        std::optional<TServerResult> loaded;
        dm->OrderLoad(900, [&](const TServerResult& r) { loaded = r; });
        ASSERT_TRUE(WaitFor([&] { return loaded.has_value(); }));
        QStringList said;
        for (const TNotificationItem& n : Notices)
            if (n.msg.startsWith(QStringLiteral("Terugboeken nagekeken")))
                said << n.msg;
        if (!c.Said) {
            EXPECT_TRUE(dm->BookbackOutcomeUnknown() || dm->TableOrderId() != 900) << "nothing settled";
            EXPECT_TRUE(said.isEmpty()) << said.join(u'|').toStdString();
        } else {
            EXPECT_FALSE(dm->BookbackOutcomeUnknown());
            EXPECT_EQ(said, QStringList{QString::fromUtf8(c.Said)});
            EXPECT_EQ(Notices.last().NotificationType, TNotificationType::Information) << "the red line gives way";
        }
        // The next case starts without doubt.
        backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(R"({"orderId":900,"orderStatus":9,"orderDetails":[
            {"OrderId":900,"OrderItemId":43,"BookedBackIn":1},{"OrderId":900,"OrderItemId":42,"BookedBackIn":1}]})"));
        loaded.reset();
        dm->OrderLoad(900, [&](const TServerResult& r) { loaded = r; });
        ASSERT_TRUE(WaitFor([&] { return loaded.has_value(); }));
        ASSERT_FALSE(dm->BookbackOutcomeUnknown());
        // That load's state (9) is not known, which holds its commit in doubt: the next case starts anew.
        dm->ForgetCommitsInDoubt();
    }
}

// A selection of a line in doubt (43, whose book back was lost) and one that never was (42): the look-up
// finds 43 booked back. That settles 43 alone: 42 goes out as any book back, and the cashier is told
// done only when its own answer confirms it.
TEST_F(BookbackTest, TheLookUpSettlesOnlyTheLinesInDoubtTheOthersGoAsAnyBookback)
{
    struct Case {
        const char* name;
        TFakeAnswer answer;   // to the book back of line 42
        bool confirmed;
        bool inDoubtAfter;    // line 42, its answer lost in turn
    };
    const Case cases[] = {
        {"confirmed", TFakeAnswer::Json(R"({"BookbackedOrderId":953})"), true, false},
        {"refused", TFakeAnswer::Json(R"({"hasError":true,"message":"Regel 42 is al gescand."})"), false, false},
        {"answer lost", TFakeAnswer::Dropped(), false, true},
    };
    int orderId = 9100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++orderId;
        SetPaidOrder({43}, 0, orderId);
        backend.ClearRequests();
        backend.On("POST", "/BookbackOrderItems", TFakeAnswer::Dropped());
        ASSERT_TRUE(Bookback().has_value());
        ASSERT_TRUE(dm->BookbackOutcomeUnknown());

        backend.On("GET", "/GetOrderDetails",
                   TFakeAnswer::Json(QStringLiteral(R"({"orderId":%1,"orderStatus":0,"orderDetails":[
                       {"OrderItemId":43,"BookedBackIn":950},{"OrderItemId":42,"BookedBackIn":0}]})")
                                         .arg(orderId)
                                         .toStdString()));
        backend.On("POST", "/BookbackOrderItems", c.answer);
        SetPaidOrder({43, 42}, 0, orderId);
        const auto out = Bookback();
        ASSERT_TRUE(out.has_value());
        const auto sent = Sent("/BookbackOrderItems");
        ASSERT_EQ(sent.size(), 2u) << "line 42 goes out";
        const QString lines = QUrl::fromPercentEncoding(QByteArray::fromStdString(sent[1].Body));
        const QRegularExpression item(QStringLiteral(R"("OrderItemId"\s*:\s*(\d+))"), QRegularExpression::CaseInsensitiveOption);
        QStringList ids;
        for (auto it = item.globalMatch(lines); it.hasNext();)
            ids << it.next().captured(1);
        EXPECT_EQ(ids, QStringList{"42"}) << "line 43 is never booked back twice: " << lines.toStdString();
        EXPECT_EQ(out->Result.HasError(), !c.confirmed) << out->Result.Message.toStdString();
        EXPECT_EQ(out->Id, c.confirmed ? 953 : 0);
        EXPECT_TRUE(out->Result.Message.startsWith("Regel 43 was al teruggeboekt.")) << out->Result.Message.toStdString();
        EXPECT_FALSE(out->Result.Message.contains("er is niets dubbel teruggeboekt")) << "not reported done as a whole";
        EXPECT_EQ(dm->BookbackOutcomeUnknown(), c.inDoubtAfter);
    }
}

// A whole reservation booked back (sent without lines) whose answer was lost is settled by the order's
// status alone: still a reservation, or no readable status, is not booked back.
TEST_F(BookbackTest, ALostReservationBookbackIsSettledByTheOrdersStatusOnly)
{
    struct TCase
    {
        const char* Name;
        const char* LookUp;
        int BookbackRequests;   // in all, the lost one included; 1: nothing went out again
        bool Unknown;
    };
    const TCase cases[] = {
        {"a reservation no more, as text", R"({"orderId":%1,"orderStatus":"0","orderDetails":[]})", 1, false},
        {"still a reservation", R"({"orderId":%1,"orderStatus":2,"orderDetails":[]})", 2, false},
        {"no status", R"({"orderId":%1,"orderDetails":[]})", 1, true},
    };
    int orderId = 9100;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ++orderId;
        SetPaidOrder({}, 2, orderId);
        backend.ClearRequests();
        backend.On("POST", "/BookbackOrderItems", TFakeAnswer::Text("", 504));
        ASSERT_TRUE(Bookback().has_value());
        ASSERT_TRUE(dm->BookbackOutcomeUnknown());
        backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(QString::fromLatin1(c.LookUp).arg(orderId).toStdString()));
        backend.On("POST", "/BookbackOrderItems", TFakeAnswer::Json(R"({"BookbackedOrderId":951})"));
        SetPaidOrder({}, 2, orderId);
        const auto out = Bookback();
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(Sent("/BookbackOrderItems").size(), size_t(c.BookbackRequests));
        EXPECT_EQ(out->Result.HasError(), c.Unknown) << out->Result.Message.toStdString();
        EXPECT_EQ(dm->BookbackOutcomeUnknown(), c.Unknown);
    }
}

TEST_F(BookbackTest, ReloadIsForcedForTablesKeptAndForReservations)
{
    struct Case
    {
        const char* name;
        bool horecaTable;
        bool forget;
        int status;
        bool reload;
    };
    const Case cases[] = {
        {"paid", false, false, 0, false},
        {"with a table", true, false, 0, true},
        {"with a table, forgotten", true, true, 0, false},
        {"reservation", false, false, 2, true},
        {"reservation with a table, forgotten", true, true, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPaidOrder({43}, c.status);
        Fill(dm->tblHorecaTablesInOrder, c.horecaTable ? R"([{"Id":5}])" : "[]");
        ForceReload.reset();
        ASSERT_TRUE(Bookback(c.forget).has_value());
        EXPECT_EQ(ForceReload, c.reload);
        EXPECT_EQ(dm->TableOrderId(), c.forget ? 0 : 900);
    }
}

TEST_F(BookbackTest, ReservationWithNothingCheckedSendsAnEmptyList)
{
    SetPaidOrder({}, 2);
    ASSERT_TRUE(Bookback().has_value());
    EXPECT_EQ(backend.LastRequest().Body, "[]");
}

TEST_F(BookbackTest, FailedBookbackKeepsTheOrderItsModeAndItsSelection)
{
    backend.On("POST", "/BookbackOrderItems",
               TFakeAnswer::Json(R"({"notification":2,"message":"Terugboeken mislukt.","BookbackedOrderId":951})", 500));
    SetPaidOrder({43, 42});
    dm->CurrentTilloraMode = TTilloraMode::Afhalen;
    const auto out = Bookback(true);
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(out->Result.HasError());
    EXPECT_EQ(out->Id, 0);
    EXPECT_EQ(dm->TableOrderId(), 900);
    EXPECT_EQ(dm->CurrentTilloraMode, TTilloraMode::Afhalen);
    EXPECT_TRUE(Checked(dm->TableOrderDetails, 43));
    EXPECT_TRUE(Checked(dm->TableOrderDetails, 42));
    EXPECT_EQ(ForceReload, true) << "the window reloads the order instead of clearing it";
}

TEST_F(BookbackTest, TableReleaseFreesTheTablesFirstThenBooksBackToCash)
{
    backend.On("GET", "/DeleteOrderFromHorecaTableOrders", TFakeAnswer::Json("{}"));
    SetPaidOrder({}, 2);
    Fill(dm->tblHorecaTablesInOrder, R"([{"Id":5}])");
    std::optional<TServerResult> result;
    dm->OrderBookbackReservation([&](const TServerResult& r) {
        result = r;
        Events << "callback";
    });
    ASSERT_TRUE(WaitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(result->HasError()) << result->Message.toStdString();
    const auto requests = backend.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Path, "/DeleteOrderFromHorecaTableOrders");
    EXPECT_EQ(requests[0].Header("OrderId"), "900");
    EXPECT_EQ(requests[1].Path, "/BookbackOrderItems");
    EXPECT_EQ(requests[1].Header("paymentTypeId"), "1");
    EXPECT_EQ(requests[1].Header("bookbackTilloraId"), "2");
    EXPECT_EQ(dm->TableOrderId(), 0) << "forgotten";
    EXPECT_EQ(Events, QStringList({"callback", "notice Tafel vrijgegeven", "bookback"}));
    EXPECT_EQ(ForceReload, false);
}

TEST_F(BookbackTest, FailedTableReleaseStopsWithAReportedFailure)
{
    for (const TFakeAnswer& answer : {TFakeAnswer::Json(R"({"notification":2,"message":"Tafel bezet."})", 500),
                                      TFakeAnswer::Json(R"({"notification":2,"message":"Tafel bezet."})", 200),
                                      TFakeAnswer::Dropped()}) {
        backend.On("GET", "/DeleteOrderFromHorecaTableOrders", answer);
        backend.ClearRequests();
        Notices.clear();
        SetPaidOrder({}, 2);
        std::optional<TServerResult> result;
        dm->OrderBookbackReservation([&](const TServerResult& r) { result = r; });
        ASSERT_TRUE(WaitFor([&] { return result.has_value(); }));
        EXPECT_TRUE(result->HasError());
        EXPECT_TRUE(result->Message.startsWith("De tafel kon niet worden vrijgegeven."));
        ASSERT_EQ(Notices.size(), 1);
        EXPECT_EQ(Notices[0].NotificationType, TNotificationType::ErrorPopup);
        QTest::qWait(100);
        EXPECT_TRUE(Sent("/BookbackOrderItems").empty());
        EXPECT_EQ(dm->TableOrderId(), 900);
    }
}

TEST_F(BookbackTest, RebookRefusesWhatCannotMove)
{
    SetMember(R"([{"MuseaCard_A_TicketTypeId":0,"MuseaCard_B_TicketTypeId":77,"MuseaCard_C_TicketTypeId":0}])");
    SetOrder(900, 0);
    QString reason;
    dm->TableOrderDetails->Close();
    EXPECT_FALSE(dm->PrepareRebookIsValid(reason));
    EXPECT_EQ(reason, "Geen kaarten geselecteerd.");

    struct Case
    {
        const char* line;
        const char* reason;
    };
    const Case cases[] = {
        {R"("TicketScanStatus":"N")", ""},
        {R"("TicketScanStatus":"S")", "Er kunnen geen gescande kaarten worden omgeboekt."},
        {R"("TicketScanStatus":"N","IsProduct":true)", "Er kunnen geen producten worden omgeboekt."},
        {R"("TicketScanStatus":"N","ExternalType":50)", "Er kunnen geen voucher kaarten worden omgeboekt."},
        {R"("TicketScanStatus":"N","TicketTypeId":77)", "Er kunnen geen museum kaarten worden omgeboekt."},
        // A book back's own line is a credit already; a line booked back (or rebooked) was credited then;
        // a rebook's credit line is under way.
        {R"("TicketScanStatus":"N","Count":-1,"SalePrice":-12.5)", "Er kunnen geen terugboekingen worden omgeboekt."},
        {R"("TicketScanStatus":"N","BookedBackIn":80101)",
         "Er kunnen geen kaarten worden omgeboekt die al zijn teruggeboekt of omgeboekt."},
        {R"("TicketScanStatus":"N","IsRebook":true,"SalePrice":-12.5)", "Deze kaarten worden al omgeboekt."},
        // Nothing chosen: nothing to rebook (a refused line not chosen does not count).
        {R"("TicketScanStatus":"S","IsChecked":false)", "Geen kaarten geselecteerd."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Fill(dm->TableOrderDetails,
             QStringLiteral(R"([{"OrderItemId":1,"TicketTypeId":101,"IsChecked":true,%1}])").arg(c.line).toUtf8().constData());
        EXPECT_EQ(dm->PrepareRebookIsValid(reason), QString(c.reason).isEmpty());
        EXPECT_EQ(reason, c.reason);
    }
    // With several refused lines the last one in table order speaks.
    Fill(dm->TableOrderDetails, R"([{"OrderItemId":2,"IsChecked":true,"TicketScanStatus":"S"},
        {"OrderItemId":1,"IsChecked":true,"TicketScanStatus":"N","IsProduct":true}])");
    EXPECT_FALSE(dm->PrepareRebookIsValid(reason));
    EXPECT_EQ(reason, "Er kunnen geen producten worden omgeboekt.");

    // Lines of an order that was never paid (still being sold, a reservation) hold no money to credit.
    for (const int status : {2, 3, 4}) {
        SCOPED_TRACE(status);
        SetOrder(900, status);
        Fill(dm->TableOrderDetails, R"([{"OrderItemId":1,"TicketTypeId":101,"IsChecked":true,"TicketScanStatus":"N"}])");
        EXPECT_FALSE(dm->PrepareRebookIsValid(reason));
        EXPECT_EQ(reason, "Alleen kaarten van een betaalde bestelling kunnen worden omgeboekt.");
        EXPECT_FALSE(dm->OrderHasLinesToRebook());
    }
}

// The rebook key is offered on an order with a sold line no book back or rebook took yet: not on a
// book-back order, nor on one booked back whole.
TEST_F(BookbackTest, AnOrderHasLinesToRebookOnlyWhileASoldLineIsLeft)
{
    struct Case
    {
        const char* name;
        const char* lines;
        bool expected;
    };
    const Case cases[] = {
        {"a sold line", R"([{"OrderItemId":2,"Count":1,"BookedBackIn":9},{"OrderItemId":1,"Count":1}])", true},
        {"a book-back order", R"([{"OrderItemId":2,"Count":-1},{"OrderItemId":1,"Count":-1}])", false},
        {"booked back whole", R"([{"OrderItemId":2,"Count":1,"BookedBackIn":9},{"OrderItemId":1,"Count":1,"BookedBackIn":8}])", false},
        {"credit lines only", R"([{"OrderItemId":1,"Count":1,"IsRebook":true}])", false},
    };
    SetOrder(900, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(dm->TableOrderDetails, c.lines);
        EXPECT_EQ(dm->OrderHasLinesToRebook(), c.expected);
    }
}

// The rebooked lines' credit pays the new sale from the start of the rebook: one payment row of the rebook
// type, fixed (nothing to charge, no terminal), put in again when taken out, and never twice.
TEST_F(BookbackTest, ARebooksCreditIsOnePaymentRowOfTheRebookType)
{
    SetMember(R"([{"RebookPaymenttypeId":2}])");
    Fill(dm->TablePaymentTypes, R"([{"id":1,"name":"Contant","isInCurrentKassa":true,"sortOrder":1},
        {"id":2,"name":"PIN","isInCurrentKassa":true,"sortOrder":2}])");
    SetPaidOrder({43, 42});
    dm->PrepareRebook();
    const auto creditRows = [&] {
        int n = 0;
        for (int i = 0; i < dm->TableOrderPaymentTypes->RecordCount(); ++i)
            n += dm->TableOrderPaymentTypes->Record(i).AsInteger("PaymentTypeId") == 2 ? 1 : 0;
        return n;
    };
    ASSERT_EQ(dm->TableOrderPaymentTypes->RecordCount(), 1);
    const int row = dm->RebookCreditPaymentRow();
    ASSERT_EQ(row, 0);
    const TRecordView credit = dm->TableOrderPaymentTypes->Record(row);
    EXPECT_EQ(credit.AsCurrency("Amount"), Currency::FromDouble(25));
    EXPECT_TRUE(credit.AsBoolean("ExtenalIsComplete"));
    EXPECT_FALSE(credit.AsBoolean("IsForPinTerminal")) << "a rebook type named PIN charges no terminal";
    dm->PutRebookCreditInPayments();
    EXPECT_EQ(creditRows(), 1);

    // A PIN payment of the same type and amount is no credit: the credit goes in beside it, once.
    dm->TableOrderPaymentTypes->EmptyDataSet();
    dm->TableOrderPaymentTypes->AppendRecord({{"PaymentTypeId", 2}, {"Amount", 25.0}});
    EXPECT_EQ(dm->RebookCreditPaymentRow(), -1);
    dm->PutRebookCreditInPayments();
    dm->PutRebookCreditInPayments();
    EXPECT_EQ(creditRows(), 2);

    // No rebook, no credit.
    dm->CloseRebookIfAny();
    dm->TableOrderPaymentTypes->EmptyDataSet();
    dm->PutRebookCreditInPayments();
    EXPECT_EQ(dm->TableOrderPaymentTypes->RecordCount(), 0);
}

// A line whose book back lost its answer gets no rebook credit until the order is looked up: found booked
// back, the desk shows it and nothing is rebooked; found not booked back, the rebook goes with its credit;
// an answer that does not tell rebooks nothing and keeps the doubt.
TEST_F(BookbackTest, ARebookOfALineWhoseBookbackIsInDoubtAsksTheOrderFirst)
{
    struct TCase
    {
        const char* Name;
        std::optional<int> BookedBackIn;   // none: the look-up gets no answer
        const char* Says;                  // empty: the rebook may go
        bool StillInDoubt;
    };
    const TCase cases[] = {
        {"booked back by the lost exchange", 950, "was al uitgevoerd", false},
        {"not booked back", 0, "", false},
        {"the look-up does not tell", std::nullopt, "nog niet bekend", true},
    };
    SetMember(R"([{"RebookPaymenttypeId":2}])");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        dm->CloseRebookIfAny();
        dm->TableOrderPaymentTypes->Close();
        SetPaidOrder({43});
        backend.On("POST", "/BookbackOrderItems", TFakeAnswer::Dropped());
        ASSERT_TRUE(Bookback().has_value());
        ASSERT_TRUE(dm->BookbackOutcomeUnknown());
        // The reload after it was lost too: the desk still shows the line sold, and the cashier checks it.
        SetPaidOrder({43});
        QString reason;
        EXPECT_FALSE(dm->PrepareRebookIsValid(reason)) << "no credit while the book back is in doubt";
        EXPECT_TRUE(reason.contains(QStringLiteral("nog niet bekend"))) << reason.toStdString();
        EXPECT_EQ(dm->CheckedLinesWithBookbackInDoubt(), QList<int>{43});

        backend.ClearRequests();
        backend.On("GET", "/GetOrderDetails",
                   c.BookedBackIn ? TFakeAnswer::Json(QStringLiteral(R"({"orderId":900,"orderStatus":0,"orderDetails":[
                                        {"OrderId":900,"OrderItemId":43,"BookedBackIn":%1},
                                        {"OrderId":900,"OrderItemId":42,"BookedBackIn":0}]})")
                                                          .arg(*c.BookedBackIn)
                                                          .toStdString())
                                  : TFakeAnswer::Text("<html>Bad Gateway</html>", 502, "text/html"));
        std::optional<QString> refused;
        dm->LookUpBookbackBeforeRebook([&](const QString& text) { refused = text; });
        ASSERT_TRUE(WaitFor([&] { return refused.has_value(); }));
        EXPECT_EQ(Sent("/GetOrderDetails").size(), 1u);
        EXPECT_TRUE(Sent("/BookbackOrderItems").empty());
        EXPECT_EQ(dm->BookbackOutcomeUnknown(), c.StillInDoubt);
        if (*c.Says) {
            EXPECT_TRUE(refused->contains(QString::fromUtf8(c.Says))) << refused->toStdString();
            EXPECT_FALSE(dm->PrepareRebookIsValid(reason));
        } else {
            EXPECT_TRUE(refused->isEmpty()) << refused->toStdString();
            dm->PrepareRebookIsValid(reason);
            EXPECT_FALSE(reason.contains(QStringLiteral("nog niet bekend"))) << reason.toStdString();
            EXPECT_TRUE(dm->CheckedLinesWithBookbackInDoubt().isEmpty());
            dm->PrepareRebook();
            ASSERT_GE(dm->RebookCreditPaymentRow(), 0);
            EXPECT_EQ(dm->TableOrderPaymentTypes->Record(dm->RebookCreditPaymentRow()).AsCurrency("Amount"),
                      Currency::FromDouble(12.5));
        }
        if (c.BookedBackIn == 950) {
            ASSERT_TRUE(dm->TableOrderDetails->Locate("OrderItemId", 43));
            EXPECT_EQ(dm->TableOrderDetails->Current().AsInteger("BookedBackIn"), 950) << "the desk shows what was found";
            EXPECT_FALSE(dm->TableOrderDetails->Current().AsBoolean("IsChecked"));
        }
    }
}

TEST_F(BookbackTest, OnlyATypeThatPaysMoneyBackAtTheDeskTakesARefund)
{
    SetMember(R"([{"HasZelkopay":true,"CardCinemaPaymentTypeId":13}])");
    Fill(dm->TablePaytypesWallet, R"([{"paymentTypeId":12}])");
    Fill(dm->TablePaymentTypes, R"([{"id":1,"name":"Contant","isInCurrentKassa":true,"sortOrder":1},
        {"id":2,"name":"PIN","isInCurrentKassa":true,"sortOrder":2},
        {"id":8,"name":"Op rekening","isInCurrentKassa":true,"sortOrder":3},
        {"id":12,"name":"Cadeaubon","isInCurrentKassa":true,"sortOrder":4},
        {"id":13,"name":"Bioscoopbon","isInCurrentKassa":true,"sortOrder":5}])");
    EXPECT_EQ(dm->WhyPaymentTypeCannotPayBack(1), QString());
    EXPECT_EQ(dm->WhyPaymentTypeCannotPayBack(8), QString());
    EXPECT_EQ(dm->WhyPaymentTypeCannotPayBack(2), "Met PIN kan aan de balie geen geld worden teruggegeven.");
    for (const int card : {12, 13})
        EXPECT_EQ(dm->WhyPaymentTypeCannotPayBack(card),
                  "Op een cadeaubon of bioscoopbon kan aan de balie geen geld worden teruggezet.");
    for (const int later : {7, 10})
        EXPECT_EQ(dm->WhyPaymentTypeCannotPayBack(later), "Een reservering of wachtlijst betaalt geen geld terug.");
}

TEST_F(BookbackTest, RebookLinesAreCreditsAndAreAppendedOnlyOnce)
{
    Fill(dm->TableOrderDetails, R"([
        {"OrderId":900,"OrderItemId":43,"SalePrice":12.5,"IsChecked":true,"DefaultSortOrder":0},
        {"OrderId":900,"OrderItemId":42,"SalePrice":12.5,"IsChecked":true},
        {"OrderId":900,"OrderItemId":41,"SalePrice":5,"IsChecked":false}])");
    dm->PrepareRebook();
    EXPECT_TRUE(dm->IsRebookActive());
    EXPECT_EQ(dm->CurrentSumRebookOrderDetails, Currency::FromDouble(-25));
    ASSERT_EQ(dm->vtRebook->RecordCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const TRecordView row = dm->vtRebook->Record(i);
        EXPECT_EQ(row.AsCurrency("SalePrice"), Currency::FromDouble(-12.5));
        EXPECT_TRUE(row.AsBoolean("IsRebook"));
        EXPECT_EQ(row.AsInteger("DefaultSortOrder"), -1);
    }
    EXPECT_TRUE(dm->TableOrderPaymentTypes->Active());

    // The new sale: its own line plus the credits, however often the view is bound.
    dm->OrderRemoveAllOrderInfo(false);
    Fill(dm->TableOrderDetails, R"([{"OrderId":901,"OrderItemId":60,"SalePrice":30,"IsChecked":true}])");
    dm->AddRebookTableToOrderDetail();
    dm->AddRebookTableToOrderDetail();
    EXPECT_EQ(dm->TableOrderDetails->RecordCount(), 3);
    EXPECT_EQ(dm->GetSelectedOrderItems().size(), 3);
    dm->OrderCalcTotals();
    EXPECT_EQ(dm->CurrentCountSelectedOrderDetails, 1) << "credits are left out of the totals";

    // A ticket-type change refills the lines and puts the credits back once.
    backend.On("GET", "/OrderItemUpdateTicketType", TFakeAnswer::Json(R"({"notification":4,
        "orderDetails":[{"OrderId":901,"OrderItemId":60,"SalePrice":25,"IsChecked":true}]})"));
    bool done = false;
    dm->UpdateTicketTypeInOrder(901, 60, 102, Currency::FromDouble(25), Currency(), TExternalType::NoExternal, {}, {},
                                true, [&] { done = true; });
    ASSERT_TRUE(WaitFor([&] { return done; }));
    EXPECT_EQ(dm->TableOrderDetails->RecordCount(), 3);
    // And a failed change keeps them once as well.
    backend.On("GET", "/OrderItemUpdateTicketType", TFakeAnswer::Json(R"({"notification":2,"message":"x"})", 500));
    done = false;
    dm->UpdateTicketTypeInOrder(901, 60, 102, Currency::FromDouble(25), Currency(), TExternalType::NoExternal, {}, {},
                                true, [&] { done = true; });
    ASSERT_TRUE(WaitFor([&] { return done; }));
    EXPECT_EQ(dm->TableOrderDetails->RecordCount(), 3);

    // Ending a rebook whose lines are all the order has empties it.
    dm->OrderRemoveAllOrderInfo(false);
    dm->AddRebookTableToOrderDetail();
    dm->CloseRebookIfAny();
    EXPECT_EQ(dm->TableOrderDetails->RecordCount(), 0);
    EXPECT_FALSE(dm->IsRebookActive());
    EXPECT_EQ(dm->CurrentSumRebookOrderDetails, Currency());
}

TEST_F(BookbackTest, LinkedOrderLookUpsSendTheirHeadersAndGiveZeroOnFailure)
{
    backend.On("GET", "/GetOrderIdFromDetail", TFakeAnswer::Json(R"({"OrderId":950})"));
    backend.On("GET", "/GetOrderIdFromRebookId", TFakeAnswer::Json(R"({"OrderId":960})"));
    std::optional<int> id;
    dm->GetOrderIdFromOrderDetailId(43, true, [&](int o) { id = o; });
    ASSERT_TRUE(WaitFor([&] { return id.has_value(); }));
    EXPECT_EQ(*id, 950);
    EXPECT_EQ(backend.LastRequest().Header("orderDetailId"), "43");
    EXPECT_EQ(backend.LastRequest().Header("IsReversed"), "True");

    id.reset();
    dm->GetOrderIdFromRebookOrderId(900, false, [&](int o) { id = o; });
    ASSERT_TRUE(WaitFor([&] { return id.has_value(); }));
    EXPECT_EQ(*id, 960);
    EXPECT_EQ(backend.LastRequest().Header("orderId"), "900");
    EXPECT_EQ(backend.LastRequest().Header("isBookedBackOrder"), "False");

    backend.On("GET", "/GetOrderIdFromRebookId", TFakeAnswer::Json(R"({"notification":2,"message":"x"})", 500));
    id.reset();
    dm->GetOrderIdFromRebookOrderId(900, true, [&](int o) { id = o; });
    ASSERT_TRUE(WaitFor([&] { return id.has_value(); }));
    EXPECT_EQ(*id, 0) << "not the previous answer's order";
}

} // namespace

// ---------------------------------------------------------------- after the sale, at the demo venue

namespace {

class DemoAfterSaleTest : public TDemoSaleFixture
{
protected:
    // Sells the tickets and products given (ticket type, count) for cash and returns the order id.
    int Sell(std::initializer_list<std::pair<int, int>> items)
    {
        for (const auto& [type, count] : items)
            EXPECT_TRUE(AddTicket(type, count));
        dm->TableOrderPaymentTypes->Open();
        dm->TableOrderPaymentTypes->AppendRecord({{"PaymentTypeId", 1}, {"Amount", QVariant::fromValue(Currency::FromDouble(99))}});
        const auto result = Commit();
        EXPECT_TRUE(result.has_value() && !result->HasError());
        return dm->TableOrderId();
    }

    bool Load(int orderId)
    {
        std::optional<TServerResult> result;
        dm->OrderLoad(orderId, [&](const TServerResult& r) { result = r; });
        return WaitFor([&] { return result.has_value(); }) && !result->HasError();
    }

    int LineOfType(int ticketTypeId)
    {
        for (int i = 0; i < dm->TableOrderDetails->RecordCount(); ++i)
            if (dm->TableOrderDetails->Record(i).AsInteger("TicketTypeId") == ticketTypeId)
                return dm->TableOrderDetails->Record(i).AsInteger("OrderItemId");
        return 0;
    }
};

TEST_F(DemoAfterSaleTest, LoadHandOutAndBookBackAProduct)
{
    const int orderId = Sell({{101, 2}, {201, 1}});
    dm->ResetTillora(false, false, false);
    ASSERT_TRUE(Load(orderId));
    EXPECT_EQ(dm->TableOrderId(), orderId);
    EXPECT_EQ(dm->TableOrderDetails->RecordCount(), 3);   // a line per ticket, the product's line
    EXPECT_EQ(dm->TableOrderPaymenttypesDone->RecordCount(), 1);
    EXPECT_EQ(dm->CurrentTilloraMode, TTilloraMode::Afhalen);

    const int ticketLine = LineOfType(101);
    const int productLine = LineOfType(201);
    dm->OrderSelectAllItems(false, 0);
    dm->SetIsCheckedFlag(ticketLine, true);
    std::optional<bool> sent;
    dm->UpdateTicketStatus(TTicketSetStatusType::SetIsTakenStatus, [&](bool s, const TServerResult&) { sent = s; });
    ASSERT_TRUE(WaitFor([&] { return sent.has_value(); }));
    ASSERT_TRUE(dm->TableOrderDetails->Locate("OrderItemId", ticketLine));
    EXPECT_TRUE(dm->TableOrderDetails->Current().AsBoolean("TicketTaken"));

    dm->OrderSelectAllItems(false, 0);
    dm->SetIsCheckedFlag(productLine, true);
    dm->OrderCalcTotals();
    std::optional<int> bookbackId;
    dm->OrderBookback(1, 1, [&](const TServerResult& r, int id) {
        EXPECT_FALSE(r.HasError()) << r.Message.toStdString();
        bookbackId = id;
    }, false);
    ASSERT_TRUE(WaitFor([&] { return bookbackId.has_value(); }));
    EXPECT_GT(*bookbackId, orderId);
    ASSERT_TRUE(dm->TableOrderDetails->Locate("OrderItemId", productLine));
    // The booked-back line names the line that books it back, a line of the book-back order.
    const int bookedBackIn = dm->TableOrderDetails->Current().AsInteger("BookedBackIn");
    EXPECT_GT(bookedBackIn, 0);

    const auto linkedOrder = [&](int lineId, bool reversed) {
        std::optional<int> linked;
        dm->GetOrderIdFromOrderDetailId(lineId, reversed, [&](int id) { linked = id; });
        EXPECT_TRUE(WaitFor([&] { return linked.has_value(); }));
        return linked.value_or(-1);
    };
    EXPECT_EQ(linkedOrder(bookedBackIn, false), *bookbackId);
    EXPECT_EQ(linkedOrder(productLine, true), *bookbackId);
    EXPECT_EQ(linkedOrder(bookedBackIn, true), orderId);
}

TEST_F(DemoAfterSaleTest, RebookMovesATicketIntoANewSale)
{
    const int first = Sell({{101, 1}});
    dm->ResetTillora(false, false, false);
    ASSERT_TRUE(Load(first));
    dm->OrderSelectAllItems(true, 0);
    QString reason;
    ASSERT_TRUE(dm->PrepareRebookIsValid(reason)) << reason.toStdString();
    dm->PrepareRebook();
    EXPECT_EQ(dm->CurrentSumRebookOrderDetails, Currency::FromDouble(-25));

    dm->ResetTillora(false, false, true);
    ASSERT_TRUE(AddTicket(102, 1));
    dm->AddRebookTableToOrderDetail();
    dm->AddRebookTableToOrderDetail();
    const int second = Sell({});
    ASSERT_GT(second, first);
    const QJsonArray sent = QJsonDocument::fromJson(QByteArray::fromStdString(Sent("/CommitOrder").back().Body)).array();
    EXPECT_EQ(sent.size(), 2) << "the new ticket and one credit line";

    std::optional<int> linked;
    dm->GetOrderIdFromRebookOrderId(first, true, [&](int id) { linked = id; });
    ASSERT_TRUE(WaitFor([&] { return linked.has_value(); }));
    EXPECT_EQ(*linked, second);
}

} // namespace
