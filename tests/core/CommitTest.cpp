// Committing the current order against the fake back end: headers, the ticket manager, the lists, the
// log lines and the committed message.
#include "core/Clock.h"
#include "core/ErrorMail.h"
#include "core/Logging.h"
#include "core/MessageBus.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "tests/core/OrderFixture.h"
#include "tests/core/SessionFixture.h"
#include "tests/core/DemoSaleFixture.h"
#include "tests/fakes/UnclearAnswers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

namespace {

class CommitTest : public TOrderFixture
{
protected:
    void SetUp() override
    {
        TOrderFixture::SetUp();
        WriteToLog().SetFolder(fDir.path());
        helper = std::make_unique<TdmHelper>();
        FillTheSale();
        backend.On("POST", "/CommitOrder", TFakeAnswer::Json(R"({"OrderId":777,"TransactieStatus":0,
            "ClientPrintLineA":"<p>ticket","ClientPrintLineB":"bon","ClientDoc":"JVBERi0xLjQK","ClientProcessByteArray":""})"));
    }
    // Order 777 on the desk: one of its two lines checked, paid with a gift card.
    void FillTheSale()
    {
        Fill(dm->TableTilloras, R"([{"id":1,"name":"Kassa Hal","tilloraType":0,"sortOrder":"1"}])");
        Fill(dm->TableAccount, R"([{"id":7,"name":"Demo Kassamedewerker"}])");
        uCommon::CurrentShowId = 31;
        uCommon::EmailCultureTemplate = QStringLiteral("nl-NL");
        SetOrder(777, 3);
        Fill(dm->TableOrderDetails, R"([
            {"OrderId":777,"OrderItemId":501,"TicketTypeId":101,"SalePrice":12.5,"Count":1,"IsChecked":true},
            {"OrderId":777,"OrderItemId":500,"TicketTypeId":101,"SalePrice":12.5,"Count":1,"IsChecked":false}])");
        Fill(dm->TableOrderPaymentTypes,
             R"([{"Id":1,"PaymentTypeId":12,"Amount":12.5,"ExternalTypeId":2,"ExternalRef1":"GC-99887766554433"}])");
    }
    // The program stops and starts again: a new data module reads the book of doubts from the settings
    // folder; the desk opens order 777 as it was.
    void Restart(int status)
    {
        dm.reset();
        dm = std::make_unique<TdmMain>();
        dm->RESTClientMain->BaseURL = backend.BaseUrl();
        dm->Doubts().Open(DoubtFile());
        FillTheSale();
        SetOrder(777, status);
    }
    QString DoubtFile() const { return fDir.filePath(QStringLiteral("RequestsInDoubt.json")); }
    void TearDown() override
    {
        helper.reset();
        WriteToLog().SetFolder({});
        TOrderFixture::TearDown();
    }

    void SetPrinters(int ticket, int horeca)
    {
        helper->TableSettings.Edit();
        helper->TableSettings.FieldByName("PrinterTicketTypeId").SetAsInteger(ticket);
        helper->TableSettings.FieldByName("PrinterHorecaTypeId").SetAsInteger(horeca);
        helper->TableSettings.Post();
    }

    // Order 777 looked up with `status` (paid when 0), and a commit of it confirmed.
    void AnswerOrderWithStatus(int status)
    {
        backend.On("GET", "/GetOrderDetails",
                   TFakeAnswer::Json(QStringLiteral(R"({"orderId":777,"orderStatus":%1,"OrderIsPayed":%2,"orderDetails":[]})")
                                         .arg(status)
                                         .arg(status == 0 ? "true" : "false")
                                         .toStdString()));
        backend.On("POST", "/CommitOrder", TFakeAnswer::Json(R"({"OrderId":777,"TransactieStatus":0})"));
    }
    // As the window commits: after a lost answer the order is looked up first and the checks run for the
    // state found; the commit then decides on that same answer.
    std::optional<TServerResult> Commit(bool hardcopy, bool mail = false)
    {
        std::optional<TOrderState> found;
        if (dm->CommitOutcomeUnknown() && !dm->OrderCommitIsBusy()) {
            dm->LookUpCommitInDoubt([&](TOrderState state) { found = state; });
            EXPECT_TRUE(WaitFor([&] { return found.has_value(); }));
        }
        return CommitChecked(hardcopy, mail, found);
    }
    // `checkedAt`: the state the checks before the commit ran for.
    std::optional<TServerResult> CommitChecked(bool hardcopy, bool mail, std::optional<TOrderState> checkedAt)
    {
        std::optional<TServerResult> out;
        dm->OrderCommit(
            hardcopy, false, mail, false,
            [&](const TServerResult& r) {
                out = r;
                Events << QStringLiteral("callback");
            },
            checkedAt);
        EXPECT_TRUE(WaitFor([&] { return out.has_value(); }));
        return out;
    }

    // A commit whose error lines (what the error mail carries) are kept, and the lines of an answer that
    // settles nothing (kept in the log as an unknown outcome, not mailed): the same text either way.
    std::optional<TServerResult> CommitKeepingErrorLines(QStringList& errorLines)
    {
        const int sub = TMsg::Subscribe<TRestLog>([&](TRestLog l) {
            if (l.IsError || l.OutcomeUnknown)
                errorLines << l.LogLine;
        });
        const auto result = Commit(true);
        TMsg::UnSubscribe<TRestLog>(sub);
        return result;
    }

    QString LogText() const
    {
        QString all;
        for (const QString& name : QDir(fDir.path()).entryList({"*.log"}, QDir::Files)) {
            QFile f(fDir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }

    std::unique_ptr<TdmHelper> helper;
};

TEST_F(CommitTest, HeadersCarryTheSaleAndTheListsTravelAsArrays)
{
    Fill(dm->TableVisitor, R"([{"Id":4711,"Lastname":"Jansen"}])");
    dm->CurrentTilloraMode = TTilloraMode::VerkopenOpNaam;
    SetPrinters(3, 0);
    Watch<TOrderIsCommitedMessage>(QStringLiteral("committed"));

    const auto result = Commit(true);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->HasError()) << result->Message.toStdString();
    EXPECT_EQ(Events, QStringList({"callback", "committed"}));

    const auto sent = Sent("/CommitOrder");
    ASSERT_EQ(sent.size(), 1u);
    const TFakeRequest& r = sent[0];
    const std::pair<const char*, const char*> expected[] = {
        {"tilloraMode", "VerkopenOpNaam"}, {"orderId", "777"}, {"VisitorId", "4711"}, {"visitorName", "Jansen"},
        {"tilloraName", "Kassa%20Hal"}, {"needHardcopy", "True"}, {"needAddressHardCopy", "False"},
        {"sendMail", "False"}, {"isTestOrder", "False"}, {"activeShowId", "31"},
        {"accountName", "Demo%20Kassamedewerker"}, {"sourceIPAddress", ""}, {"ticketManagerType", "Boca"},
        {"eTicketCulture", "nl-NL"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(r.Header(name), value) << name;
    const QJsonArray payments =
        QJsonDocument::fromJson(QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header("orderPayments"))).toUtf8())
            .array();
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(payments[0].toObject()["paymentTypeId"].toInt(), 12);
    const QJsonArray lines = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).array();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].toObject()["orderItemId"].toInt(), 501);
    EXPECT_EQ(lines[0].toObject()["totalPrice"].toDouble(), 0.0);
    EXPECT_EQ(r.Header("Content-Type"), "application/json");

    // The answer row is there for the printing.
    ASSERT_EQ(dm->ReqCommitOrder->RecordCount(), 1);
    EXPECT_EQ(dm->ReqCommitOrder->Current().AsString("ClientPrintLineA"), "<p>ticket");
    EXPECT_FALSE(dm->TableOrderDetails->ControlsDisabled());
}

TEST_F(CommitTest, TicketManagerFollowsTheTillTypeAndThePrinters)
{
    struct Case
    {
        int tillType, ticketPrinter, horecaPrinter;
        bool mail;
        const char* manager;
        const char* hardcopy;
    };
    const Case cases[] = {
        {1, 3, 6, false, "AdyenHoreca", "True"}, {1, 3, 5, false, "HorecaBon", "True"},
        {1, 3, 2, false, "NoPrinter", "False"},  {0, 4, 0, false, "Boca", "True"},
        {0, 0, 0, false, "NoPrinter", "False"},  {0, 0, 0, true, "ETicket", "True"},
        {0, 1, 0, false, "ETicket", "True"},     {0, 2, 0, false, "Bon", "True"},
        {0, 5, 0, false, "HorecaBon", "True"},   {0, 6, 0, false, "AdyenHoreca", "True"},
        {0, 7, 0, false, "AdyenBon", "True"},    {0, 8, 0, false, "NoPrinter", "False"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tillType << "/" << c.ticketPrinter << "/" << c.horecaPrinter << "/" << c.mail);
        Fill(dm->TableTilloras,
             QStringLiteral(R"([{"id":1,"name":"Kassa","tilloraType":%1}])").arg(c.tillType).toUtf8().constData());
        SetPrinters(c.ticketPrinter, c.horecaPrinter);
        backend.ClearRequests();
        ASSERT_TRUE(Commit(true, c.mail).has_value());
        const auto sent = Sent("/CommitOrder");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Header("ticketManagerType"), c.manager);
        EXPECT_EQ(sent[0].Header("needHardcopy"), c.hardcopy);
    }
}

TEST_F(CommitTest, NoCheckedLineSendsAnEmptyArrayAndNoOrderSendsNothing)
{
    dm->OrderSelectAllItems(false, 0);
    dm->TableOrderPaymentTypes->Close();
    ASSERT_TRUE(Commit(false).has_value());
    ASSERT_EQ(Sent("/CommitOrder").size(), 1u);
    EXPECT_EQ(Sent("/CommitOrder")[0].Body, "[]");
    EXPECT_EQ(Sent("/CommitOrder")[0].Header("orderPayments"), "%5B%5D");
    EXPECT_EQ(Sent("/CommitOrder")[0].Header("VisitorId"), "0");

    dm->OrderRemoveAllOrderInfo(false);
    backend.ClearRequests();
    Events.clear();
    Watch<TOrderIsCommitedMessage>(QStringLiteral("committed"));
    std::optional<TServerResult> result;
    dm->OrderCommit(true, false, false, false, [&](const TServerResult& r) { result = r; });
    ASSERT_TRUE(result.has_value()) << "answered at once";
    EXPECT_EQ(result->NotificationType(), TNotificationType::Critical);
    EXPECT_TRUE(result->HasError());
    EXPECT_TRUE(result->Message.isEmpty());
    QTest::qWait(200);
    EXPECT_EQ(backend.RequestCount(), 0u);
    EXPECT_TRUE(Events.isEmpty());
}

TEST_F(CommitTest, ErrorAnswerStillLogsCallsBackAndAnnounces)
{
    backend.On("POST", "/CommitOrder", TFakeAnswer::Json(R"({"notification":2,"message":"Betaling ontbreekt."})", 400));
    Watch<TOrderIsCommitedMessage>(QStringLiteral("committed"));
    const auto result = Commit(true);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->HasError());
    EXPECT_EQ(result->Message, "Betaling ontbreekt.");
    EXPECT_EQ(Events, QStringList({"callback", "committed"}));
    EXPECT_EQ(dm->ReqCommitOrder->RecordCount(), 0);
    EXPECT_TRUE(LogText().contains("Commit response: {\"notification\":2,\"message\":\"Betaling ontbreekt.\"}"));
}

TEST_F(CommitTest, SecondCommitWhileTheFirstIsUnderWaySendsNothing)
{
    TFakeAnswer slow = TFakeAnswer::Json(R"({"OrderId":777,"TransactieStatus":0})");
    slow.Delay = std::chrono::milliseconds(600);
    backend.On("POST", "/CommitOrder", slow);
    std::optional<TServerResult> first, second;
    dm->OrderCommit(true, false, false, false, [&](const TServerResult& r) { first = r; });
    EXPECT_TRUE(dm->OrderCommitIsBusy());
    dm->OrderCommit(true, false, false, false, [&](const TServerResult& r) { second = r; });
    ASSERT_TRUE(second.has_value()) << "refused at once";
    EXPECT_TRUE(second->HasError());
    EXPECT_EQ(second->Message, "De bestelling wordt al afgerond. Een ogenblik geduld.");
    ASSERT_TRUE(WaitFor([&] { return first.has_value(); }));
    EXPECT_FALSE(first->HasError());
    EXPECT_EQ(Sent("/CommitOrder").size(), 1u);
    EXPECT_FALSE(dm->OrderCommitIsBusy());
}

TEST_F(CommitTest, AfterALostAnswerTheOrderIsAskedBeforeAnySecondCommit)
{
    struct TCase
    {
        const char* Name;
        int StatusNow;
        bool CommitsAgain;
    };
    for (const TCase c : {TCase{"the back end committed it", 0, false}, TCase{"the order is still open", 3, true}}) {
        SCOPED_TRACE(c.Name);
        backend.ClearRequests();
        backend.On("POST", "/CommitOrder", TFakeAnswer::Dropped());
        const auto first = Commit(true);
        ASSERT_TRUE(first.has_value());
        EXPECT_TRUE(first->HasError());
        EXPECT_TRUE(dm->CommitOutcomeUnknown());

        AnswerOrderWithStatus(c.StatusNow);
        const auto second = Commit(true);
        ASSERT_TRUE(second.has_value());
        EXPECT_FALSE(second->HasError()) << second->Message.toStdString();
        EXPECT_EQ(Sent("/GetOrderDetails").size(), 1u);
        EXPECT_EQ(Sent("/CommitOrder").size(), c.CommitsAgain ? 2u : 1u) << "nothing is committed twice";
        EXPECT_EQ(dm->OrderCommitFoundDone(), !c.CommitsAgain);
        EXPECT_FALSE(dm->CommitOutcomeUnknown());
        EXPECT_FALSE(dm->OrderCommitIsBusy());
        // The check reads the order's state only: the cart is as it was.
        EXPECT_EQ(dm->TableOrderDetails->RecordCount(), 2);
        EXPECT_EQ(dm->TableOrderId(), 777);
    }
}

// A commit is kept in the book of doubts on disk before it goes out, with the order's status then and
// what it asked for. Its answer lost, or the program stopped while it was on its way: after a restart the
// next commit of the order looks it up first and decides by that status, without asking the cashier.
TEST_F(CommitTest, ACommitInDoubtOutlivesARestartAndIsDecidedByItsStatusAtSending)
{
    struct TCase
    {
        const char* Name;
        bool StoppedOnItsWay;   // else its answer was lost
        int StatusAtSending;
        int StatusNow;          // as the look-up answers (0: paid)
        bool CommitsAgain;
    };
    const TCase cases[] = {
        {"answer lost, the back end paid it", false, 3, 0, false},
        {"answer lost, still open", false, 3, 3, true},
        {"a reservation's pay-off lost, still a reservation", false, 2, 2, true},
        {"stopped on its way, the back end paid it", true, 3, 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(DoubtFile());
        Restart(c.StatusAtSending);
        backend.ClearRequests();
        std::atomic<bool> keptBeforeSending = false;
        std::atomic<bool> release = false;
        const QString file = DoubtFile();
        backend.On("POST", "/CommitOrder", [&, file](const TFakeRequest&) {
            QFile f(file);
            keptBeforeSending = f.open(QIODevice::ReadOnly) && f.readAll().contains("CommitOrder");
            if (c.StoppedOnItsWay)
                FakeWaitUntil([&] { return release.load(); }, std::chrono::seconds(10));
            return TFakeAnswer::Dropped();
        });
        if (c.StoppedOnItsWay) {
            dm->OrderCommit(true, false, false, false, {});
            ASSERT_TRUE(WaitFor([&] { return Sent("/CommitOrder").size() == 1; }));
        } else {
            ASSERT_TRUE(Commit(true).has_value());
        }
        EXPECT_TRUE(keptBeforeSending.load()) << "on disk before it went out";
        QFile kept(file);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_FALSE(kept.readAll().contains("99887766554433")) << "a card's code is kept to its last four";
        Restart(c.StatusAtSending);
        release = true;
        ASSERT_TRUE(dm->CommitOutcomeUnknown()) << "the restart keeps the doubt";

        backend.ClearRequests();
        AnswerOrderWithStatus(c.StatusNow);
        const auto again = Commit(true);
        ASSERT_TRUE(again.has_value());
        EXPECT_FALSE(again->HasError()) << again->Message.toStdString();
        EXPECT_EQ(Sent("/GetOrderDetails").size(), 1u) << "looked up first";
        EXPECT_EQ(Sent("/CommitOrder").size(), c.CommitsAgain ? 1u : 0u) << "nothing is committed twice";
        EXPECT_FALSE(dm->CommitDoubtNeedsCashier()) << "its status at sending decides";
        EXPECT_EQ(dm->OrderCommitFoundDone(), !c.CommitsAgain);
        EXPECT_FALSE(dm->CommitOutcomeUnknown());
    }
}

// A commit whose answer was lost, then the program started again: opening the order (from the history) is
// an answer about it that came after the send. A state it tells settles the doubt, in the file too; a
// state it cannot read keeps it.
TEST_F(CommitTest, OpeningTheOrderAfterARestartSettlesItsCommitInDoubtWhenItsStateTells)
{
    struct TCase
    {
        const char* Name;
        int StatusNow;   // as the load answers (0: paid; 9: a status this program does not know)
        bool Settled;
    };
    const TCase cases[] = {
        {"paid since", 0, true},
        {"still open", 3, true},
        {"a state that cannot be read", 9, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(DoubtFile());
        Restart(3);
        backend.On("POST", "/CommitOrder", TFakeAnswer::Dropped());
        ASSERT_TRUE(Commit(true).has_value());
        Restart(3);
        ASSERT_TRUE(dm->CommitInDoubt(777).has_value());

        AnswerOrderWithStatus(c.StatusNow);
        bool loaded = false;
        dm->OrderLoad(777, [&](const TServerResult&) { loaded = true; });
        ASSERT_TRUE(WaitFor([&] { return loaded; }));
        EXPECT_EQ(dm->CommitInDoubt(777).has_value(), !c.Settled);
        QFile kept(DoubtFile());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll().contains("CommitOrder"), !c.Settled);
    }
}

// The book's own look-up of a commit in doubt (as any road that asks the book by subject runs it) reads
// the order's state the same way: paid settles it as done, still open as not done, an answer that does
// not tell keeps it.
TEST_F(CommitTest, TheBooksLookUpOfACommitReadsTheOrdersState)
{
    struct TCase
    {
        const char* Name;
        TFakeAnswer LookUp;
        TLookUpFound Found;
    };
    const TCase cases[] = {
        {"paid", TFakeAnswer::Json(R"({"orderId":777,"orderStatus":0,"OrderIsPayed":true})"), TLookUpFound::Done},
        {"still open", TFakeAnswer::Json(R"({"orderId":777,"orderStatus":3})"), TLookUpFound::NotDone},
        {"another order", TFakeAnswer::Json(R"({"orderId":778,"orderStatus":0})"), TLookUpFound::NotKnown},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        backend.On("POST", "/CommitOrder", TFakeAnswer::Dropped());
        ASSERT_TRUE(Commit(true).has_value());
        const std::optional<TdmMain::TCommitInDoubt> doubt = dm->CommitInDoubt(777);
        ASSERT_TRUE(doubt.has_value());
        backend.On("GET", "/GetOrderDetails", c.LookUp);
        std::optional<TLookUpFind> find;
        dm->Doubts().LookUp(doubt->Id, [&](const TLookUpFind& f) { find = f; });
        ASSERT_TRUE(WaitFor([&] { return find.has_value(); }));
        EXPECT_EQ(find->Found, c.Found);
        EXPECT_EQ(find->Named, QStringLiteral("bestelling 777"));
        EXPECT_EQ(dm->CommitOutcomeUnknown(), c.Found == TLookUpFound::NotKnown);
        dm->ForgetCommitsInDoubt();
    }
}

// Before the checks that move money the order is looked up once; the state found changes nothing on the
// desk, and the commit that follows decides on that same answer without asking again. A look-up taken
// longer ago than the commit may wait is asked again, and a commit goes out then only when the checks ran
// for the state found: a press that found the order paid went on without them.
TEST_F(CommitTest, TheLookUpBeforeTheChecksIsTheCommitsOwn)
{
    struct TCase
    {
        const char* Name;
        int StatusNow;
        TOrderState Found;
        std::optional<TOrderState> CheckedAt;   // the state the checks ran for, none when they did not
        qint64 WaitSecs;
        int StatusLater;                        // the order's status when the commit looks again
        size_t LookUps;
        size_t Commits;
    };
    const TCase cases[] = {
        {"paid", 0, TOrderState::Committed, std::nullopt, 0, 0, 1, 1},
        {"still open", 3, TOrderState::Open, TOrderState::Open, 0, 3, 1, 2},
        {"still open, the checks took long", 3, TOrderState::Open, TOrderState::Open, TdmMain::kCommitLookUpFreshSecs + 1,
         3, 2, 2},
        {"paid, open when the commit waited long", 0, TOrderState::Committed, std::nullopt,
         TdmMain::kCommitLookUpFreshSecs + 1, 3, 2, 1},
        {"checked as reserved, open when asked again", 2, TOrderState::Reservation, TOrderState::Reservation,
         TdmMain::kCommitLookUpFreshSecs + 1, 3, 2, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TClock::SetFixed(QDateTime(QDate(2026, 12, 16), QTime(20, 0)));
        backend.ClearRequests();
        backend.On("POST", "/CommitOrder", TFakeAnswer::Dropped());
        ASSERT_TRUE(Commit(true).has_value());
        ASSERT_TRUE(dm->CommitOutcomeUnknown());

        AnswerOrderWithStatus(c.StatusNow);
        std::optional<TOrderState> found;
        dm->LookUpCommitInDoubt([&](TOrderState state) { found = state; });
        ASSERT_TRUE(WaitFor([&] { return found.has_value(); }));
        EXPECT_EQ(*found, c.Found);
        EXPECT_TRUE(dm->CommitOutcomeUnknown()) << "the look-up alone settles nothing";
        EXPECT_EQ(dm->TableOrderDetails->RecordCount(), 2);

        TClock::SetFixed(TClock::Now().addSecs(c.WaitSecs));
        AnswerOrderWithStatus(c.StatusLater);
        const std::optional<TServerResult> result = CommitChecked(true, false, c.CheckedAt);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(Sent("/GetOrderDetails").size(), c.LookUps);
        EXPECT_EQ(Sent("/CommitOrder").size(), c.Commits) << "nothing is committed twice, nor without its checks";
        if (c.StatusLater == 3 && c.Commits == 1)
            EXPECT_TRUE(result->Message.contains(QStringLiteral("Er is niets verstuurd"))) << result->Message.toStdString();
        EXPECT_FALSE(dm->CommitOutcomeUnknown());
        TClock::Reset();
    }
}

// A look-up answers only for the send it was taken for. The order was looked up (open) for a lost
// commit, that doubt was settled another way, and a later commit lost its answer too: the next commit,
// within the time a look-up stays fresh, asks the order again, finds it paid and sends nothing.
TEST_F(CommitTest, ALookUpTakenForAnEarlierSendNeverSettlesALaterOne)
{
    TClock::SetFixed(QDateTime(QDate(2026, 12, 16), QTime(20, 0)));
    backend.On("POST", "/CommitOrder", TFakeAnswer::Dropped());
    ASSERT_TRUE(Commit(true).has_value());
    AnswerOrderWithStatus(3);
    std::optional<TOrderState> found;
    dm->LookUpCommitInDoubt([&](TOrderState state) { found = state; });
    ASSERT_TRUE(WaitFor([&] { return found.has_value(); }));
    ASSERT_EQ(*found, TOrderState::Open);
    dm->CommitDoubtAnsweredByCashier(777, false);
    ASSERT_FALSE(dm->CommitOutcomeUnknown());

    // A new commit goes out, and its answer is lost as well.
    backend.On("POST", "/CommitOrder", TFakeAnswer::Dropped());
    ASSERT_TRUE(Commit(true).has_value());
    ASSERT_TRUE(dm->CommitOutcomeUnknown());
    ASSERT_EQ(Sent("/CommitOrder").size(), 2u);

    // Meanwhile the back end carried it out.
    AnswerOrderWithStatus(0);
    TClock::SetFixed(TClock::Now().addSecs(60));
    const std::optional<TServerResult> again = Commit(true);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(Sent("/GetOrderDetails").size(), 2u) << "the later send is looked up on its own";
    EXPECT_EQ(Sent("/CommitOrder").size(), 2u) << "nothing is committed twice";
    EXPECT_TRUE(dm->OrderCommitFoundDone());
    TClock::Reset();
}

// Another order opened on the desk while the lost commit's order was looked up: the payments on the till
// are not that order's, so nothing goes out for either order.
TEST_F(CommitTest, AnotherOrderOpenedDuringTheLookUpSendsNothing)
{
    backend.On("POST", "/CommitOrder", TFakeAnswer::Dropped());
    ASSERT_TRUE(Commit(true).has_value());
    ASSERT_TRUE(dm->CommitOutcomeUnknown());
    AnswerOrderWithStatus(3);
    TFakeAnswer open = TFakeAnswer::Json(R"({"orderId":777,"orderStatus":3,"OrderIsPayed":false,"orderDetails":[]})");
    open.Delay = std::chrono::milliseconds(300);
    backend.On("GET", "/GetOrderDetails", open);
    backend.ClearRequests();
    std::optional<TServerResult> result;
    dm->OrderCommit(true, false, false, false, [&](const TServerResult& r) { result = r; });
    ASSERT_TRUE(WaitFor([&] { return !Sent("/GetOrderDetails").empty(); }));
    dm->TableOrder->Edit();
    dm->TableOrder->FieldByName(QStringLiteral("Id")).SetAsInteger(778);
    dm->TableOrder->Post();
    ASSERT_TRUE(WaitFor([&] { return result.has_value(); }));
    EXPECT_TRUE(result->HasError());
    EXPECT_TRUE(result->Message.contains(QStringLiteral("andere bestelling"))) << result->Message.toStdString();
    EXPECT_TRUE(Sent("/CommitOrder").empty());
    EXPECT_FALSE(dm->OrderCommitIsBusy());
}

// What the order's look-up says of a lost commit, read strictly: only its status, as a number or its
// text, settles it, compared with the status the order had when the commit went out (a reservation
// being collected that is still one was not committed). Anything else leaves the commit unknown:
// nothing goes out, and the next press asks again; an order that answered with a state that cannot be
// read asks the cashier, an answer that is not the order's says nothing is known yet.
TEST_F(CommitTest, TheLookUpAfterALostCommitComparesTheOrdersStatusWithItsStatusAtSending)
{
    enum class TSays { Committed, NotCommitted, Asked, Unknown };
    struct TCase
    {
        const char* Name;
        int StatusAtSending;
        TFakeAnswer LookUp;   // %1: the order's id
        TSays Says;
    };
    const auto order = [](const char* body) { return TFakeAnswer::Json(body); };
    const TCase cases[] = {
        {"still open", 3, order(R"({"orderId":%1,"orderStatus":3,"orderDetails":[]})"), TSays::NotCommitted},
        {"still open, as text", 3, order(R"({"orderId":"%1","orderStatus":"3"})"), TSays::NotCommitted},
        {"paid now, as text", 3, order(R"({"orderId":"%1","orderStatus":"0","OrderIsPayed":true})"), TSays::Committed},
        {"a reservation being collected, still unpaid", 2,
         order(R"({"orderId":%1,"orderStatus":2,"OrderIsPayed":false,"orderDetails":[]})"), TSays::NotCommitted},
        {"a reservation being collected, paid now", 2,
         order(R"({"orderId":%1,"orderStatus":0,"OrderIsPayed":true,"orderDetails":[]})"), TSays::Committed},
        {"no status", 3, order(R"({"orderId":%1,"orderDetails":[]})"), TSays::Asked},
        {"a status that is no number", 3, order(R"({"orderId":%1,"orderStatus":"open"})"), TSays::Asked},
        {"a status that is null", 3, order(R"({"orderId":%1,"orderStatus":null})"), TSays::Asked},
        {"no order id", 3, order(R"({"orderStatus":0})"), TSays::Unknown},
        {"another order", 3, order(R"({"orderId":1,"orderStatus":0})"), TSays::Unknown},
        {"{}", 3, order("{}"), TSays::Unknown},
        {"not JSON", 3, TFakeAnswer::Text("<html><body>OK</body></html>", 200, "text/html"), TSays::Unknown},
        {"the error flag alone", 3, order(R"({"hasError":"1","orderId":%1,"orderStatus":0})"), TSays::Unknown},
        {"dropped", 3, TFakeAnswer::Dropped(), TSays::Unknown},
    };
    int orderId = 7000;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ++orderId;   // an order of its own per case: what one case leaves unknown is not the next case's
        SetOrder(orderId, c.StatusAtSending);
        backend.ClearRequests();
        backend.On("POST", "/CommitOrder", TFakeAnswer::Dropped());
        ASSERT_TRUE(Commit(true).has_value());
        ASSERT_TRUE(dm->CommitOutcomeUnknown());

        TFakeAnswer lookUp = c.LookUp;
        lookUp.Body = QString::fromStdString(lookUp.Body).arg(orderId).toStdString();
        backend.On("GET", "/GetOrderDetails", lookUp);
        backend.On("POST", "/CommitOrder",
                   TFakeAnswer::Json(QStringLiteral(R"({"OrderId":%1,"TransactieStatus":0})").arg(orderId).toStdString()));
        const auto second = Commit(true);
        ASSERT_TRUE(second.has_value());
        EXPECT_EQ(Sent("/GetOrderDetails").size(), 1u);
        EXPECT_EQ(Sent("/CommitOrder").size(), c.Says == TSays::NotCommitted ? 2u : 1u) << "nothing is committed twice";
        EXPECT_EQ(dm->OrderCommitFoundDone(), c.Says == TSays::Committed) << "never taken as committed on a guess";
        const bool inDoubt = c.Says == TSays::Unknown || c.Says == TSays::Asked;
        EXPECT_EQ(dm->CommitOutcomeUnknown(), inDoubt);
        EXPECT_EQ(second->HasError(), inDoubt) << second->Message.toStdString();
        // The order answered, but its state cannot be read: the cashier is asked, as on the drop's road.
        EXPECT_EQ(dm->CommitDoubtNeedsCashier(), c.Says == TSays::Asked);
        if (c.Says == TSays::Unknown)
            EXPECT_TRUE(second->Message.startsWith("Het is nog niet bekend of de bestelling al is afgerond"))
                << second->Message.toStdString();
        if (c.Says == TSays::Asked)
            EXPECT_TRUE(second->Message.startsWith(QStringLiteral("Het is niet bekend of bestelling %1 al is afgerond").arg(orderId)))
                << second->Message.toStdString();
    }
}

// Only the back end's own confirmation or refusal settles a commit. After any other answer (a gateway's
// status, a body that is not JSON or does not name the order and its state) the back end may have
// committed the order: the next press asks for the order first, and sends the commit again only when
// the order is still open. A refusal in the back end's words is not asked about.
TEST_F(CommitTest, AnAnswerThatNeitherConfirmsNorRefusesIsAskedAboutBeforeTheNextCommit)
{
    std::vector<TExchangeAnswerCase> cases =
        MoneyAnswerCases(TFakeAnswer::Json(R"({"notification":2,"message":"Betaling ontbreekt."})", 400),
                            TFakeAnswer::Json(R"({"OrderId":777,"TransactieStatus":0})"));
    const std::vector<TExchangeAnswerCase> more = {
        {"500 with JSON of its own", TFakeAnswer::Json(R"({"message":"Internal Server Error"})", 500), TAnswerMeaning::Unknown},
        {"200 without the order's state", TFakeAnswer::Json(R"({"OrderId":777})"), TAnswerMeaning::Unknown},
        {"a refusal at status 200", TFakeAnswer::Json(R"({"hasError":"true","notification":5,"message":"Geweigerd."})"),
         TAnswerMeaning::Refused},
        {"a refusal behind a 500", TFakeAnswer::Json(R"({"notification":2,"message":"Storing."})", 500), TAnswerMeaning::Refused},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    for (const TExchangeAnswerCase& c : cases) {
        const bool settles = c.Meaning != TAnswerMeaning::Unknown;
        for (const bool carriedOut : {true, false}) {
            // A back end that refuses in its own words has not carried the commit out; one that confirms has.
            if ((c.Meaning == TAnswerMeaning::Refused && carriedOut) || (c.Meaning == TAnswerMeaning::Confirmed && !carriedOut))
                continue;
            SCOPED_TRACE(c.Name + (carriedOut ? ", carried out" : ", not carried out"));
            backend.ClearRequests();
            auto committed = std::make_shared<std::atomic<bool>>(false);
            backend.On("POST", "/CommitOrder", [=](const TFakeRequest&) {
                if (*committed)
                    return TFakeAnswer::Json(R"({"notification":2,"message":"Deze bestelling is al afgerond."})", 409);
                if (carriedOut)
                    *committed = true;
                return c.Answer;
            });
            backend.On("GET", "/GetOrderDetails", [=](const TFakeRequest&) {
                return TFakeAnswer::Json(QStringLiteral(R"({"orderId":777,"orderStatus":%1,"orderDetails":[]})")
                                             .arg(*committed ? 0 : 3)
                                             .toStdString());
            });
            const auto first = Commit(true);
            ASSERT_TRUE(first.has_value());
            EXPECT_EQ(dm->CommitOutcomeUnknown(), !settles);
            if (c.Meaning == TAnswerMeaning::Confirmed) {
                EXPECT_FALSE(first->HasError()) << first->Message.toStdString();
                EXPECT_EQ(backend.Requests().size(), 1u) << "a confirmed commit goes out once";
                continue;
            }
            EXPECT_TRUE(first->HasError()) << "an unconfirmed commit is no sale";

            // The next press: the commit goes out now, and is answered.
            backend.On("POST", "/CommitOrder", [=](const TFakeRequest&) {
                if (*committed)
                    return TFakeAnswer::Json(R"({"notification":2,"message":"Deze bestelling is al afgerond."})", 409);
                *committed = true;
                return TFakeAnswer::Json(R"({"OrderId":777,"TransactieStatus":0})");
            });
            const auto second = Commit(true);
            ASSERT_TRUE(second.has_value());
            EXPECT_FALSE(second->HasError()) << second->Message.toStdString();
            QStringList paths;
            for (const auto& r : backend.Requests())
                paths << QString::fromStdString(r.Path);
            const QStringList expected = settles       ? QStringList{"/CommitOrder", "/CommitOrder"}
                                         : carriedOut ? QStringList{"/CommitOrder", "/GetOrderDetails"}
                                                      : QStringList{"/CommitOrder", "/GetOrderDetails", "/CommitOrder"};
            EXPECT_EQ(paths, expected);
            EXPECT_EQ(dm->OrderCommitFoundDone(), carriedOut);
            EXPECT_FALSE(dm->CommitOutcomeUnknown());
        }
    }
}

// A back end confirms a commit by naming the order and its state; some write those numbers as text, and
// any 2xx status carries the confirmation.
TEST(CommitAnswer, TheOrderAndItsStateConfirmAsNumbersOrAsTheirText)
{
    struct TCase
    {
        const char* Name;
        int Status;
        QByteArray Body;
        bool Settles;
    };
    const TCase cases[] = {
        {"numbers", 200, R"({"OrderId":777,"TransactieStatus":0})", true},
        {"numbers as text", 200, R"({"OrderId":"777","TransactieStatus":"0"})", true},
        {"lower-case names, status 201", 201, R"({"orderId":777,"transactieStatus":2})", true},
        {"an order id that is no number", 200, R"({"OrderId":"zeven","TransactieStatus":0})", false},
        {"a state that is no whole number", 200, R"({"OrderId":777,"TransactieStatus":0.5})", false},
        {"a redirect", 302, R"({"OrderId":777,"TransactieStatus":0})", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ExchangeSettled(JudgeAnswer(c.Body, c.Status, TdmMain::CommitWords())), c.Settles);
    }
}

// The doubt about a commit belongs to its order, with the status that order had when its commit went
// out (or, for a card charge kept from an earlier run, when it was opened). A reservation being paid off
// whose commit was lost stays in doubt while another order is committed; a reservation's look-up that
// still shows it reserved is not taken as committed; without the status at sending only an order still
// open tells, and otherwise the cashier is asked.
TEST_F(CommitTest, ACommitInDoubtIsSettledByItsOwnOrdersStatusWhateverElseIsCommitted)
{
    struct TCase
    {
        const char* Name;
        bool LostThisRun;                    // the commit's answer was lost now; else kept from an earlier run
        std::optional<int> StatusWhenOpened;  // an earlier run: the order's status when it was opened
        bool AnotherOrderMeanwhile;
        int StatusNow;
        int CommitsAfter;                    // commits of the order after the look-up
        bool FoundDone;
        bool CashierAsked;
    };
    const TCase cases[] = {
        {"lost now, another order meanwhile, still reserved", true, std::nullopt, true, 2, 1, false, false},
        {"lost now, another order meanwhile, paid since", true, std::nullopt, true, 0, 0, true, false},
        {"an earlier run, opened reserved, still reserved", false, 2, false, 2, 1, false, false},
        {"an earlier run, opened reserved, another order meanwhile", false, 2, true, 2, 1, false, false},
        {"an earlier run, opened reserved, paid since", false, 2, false, 0, 0, true, false},
        {"status when opened not known, reserved now", false, std::nullopt, false, 2, 0, false, true},
        {"status when opened not known, still open", false, std::nullopt, false, 3, 1, false, false},
    };
    int orderId = 7100;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ++orderId;
        const int reservation = orderId;
        SetOrder(reservation, 2);
        backend.ClearRequests();
        const QString confirmed = QStringLiteral(R"({"OrderId":%1,"TransactieStatus":0})");
        if (c.LostThisRun) {
            backend.On("POST", "/CommitOrder", TFakeAnswer::Dropped());
            ASSERT_TRUE(Commit(true).has_value());
        } else {
            dm->ForgetCommitsInDoubt();
            dm->NoteCommitOutcomeUnknown(reservation, c.StatusWhenOpened);
        }
        ASSERT_TRUE(dm->CommitOutcomeUnknown());
        if (c.AnotherOrderMeanwhile) {
            SetOrder(9000 + orderId, 3);
            backend.On("POST", "/CommitOrder", TFakeAnswer::Json(confirmed.arg(9000 + orderId).toStdString()));
            const auto other = Commit(true);
            ASSERT_TRUE(other.has_value());
            ASSERT_FALSE(other->HasError()) << other->Message.toStdString();
            EXPECT_FALSE(dm->CommitOutcomeUnknown()) << "the other order's commit is its own";
            SetOrder(reservation, 2);
            EXPECT_TRUE(dm->CommitOutcomeUnknown()) << "the reservation's doubt outlives another order's commit";
        }
        backend.ClearRequests();
        backend.On("GET", "/GetOrderDetails",
                   TFakeAnswer::Json(QStringLiteral(R"({"orderId":%1,"orderStatus":%2,"orderDetails":[]})")
                                         .arg(reservation)
                                         .arg(c.StatusNow)
                                         .toStdString()));
        backend.On("POST", "/CommitOrder", TFakeAnswer::Json(confirmed.arg(reservation).toStdString()));
        const auto result = Commit(true);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(Sent("/GetOrderDetails").size(), 1u) << "looked up first";
        EXPECT_EQ(int(Sent("/CommitOrder").size()), c.CommitsAfter);
        EXPECT_EQ(dm->OrderCommitFoundDone(), c.FoundDone);
        EXPECT_EQ(dm->CommitDoubtNeedsCashier(), c.CashierAsked);
        EXPECT_EQ(result->Message.contains(QStringLiteral("was al afgerond")), c.FoundDone) << result->Message.toStdString();
        if (c.CashierAsked) {
            EXPECT_TRUE(result->HasError());
            EXPECT_TRUE(dm->CommitOutcomeUnknown()) << "nothing settled on a guess";
            // The cashier checked in Zelkora: not committed, so the commit goes out, without a new look-up.
            dm->CommitDoubtAnsweredByCashier(reservation, false);
            backend.ClearRequests();
            const auto after = Commit(true);
            ASSERT_TRUE(after.has_value());
            EXPECT_FALSE(after->HasError()) << after->Message.toStdString();
            EXPECT_EQ(Sent("/CommitOrder").size(), 1u);
            EXPECT_EQ(Sent("/GetOrderDetails").size(), 0u);
        }
    }
}

// A payment restored after a restart knows only its card's last four: the commit waits for the card's
// scan, says so, and sends nothing. Two cards that end alike are named with their amounts.
TEST_F(CommitTest, ARestoredCardPaymentWithoutItsCodeHoldsTheCommitAndSaysWhy)
{
    struct Case { const char* name; const char* rows; const char* cards; };
    const Case cases[] = {
        {"one card", R"([{"Id":1,"PaymentTypeId":12,"Amount":12.5,"ExternalTypeId":2,"ExternalRef1":"***4433",
                          "ExtenalIsComplete":true}])", "***4433"},
        {"two cards ending alike", R"([{"Id":1,"PaymentTypeId":12,"Amount":12.5,"ExternalTypeId":2,"ExternalRef1":"***7890",
                                        "ExtenalIsComplete":true},
                                       {"Id":2,"PaymentTypeId":12,"Amount":5,"ExternalTypeId":2,"ExternalRef1":"***7890",
                                        "ExtenalIsComplete":true},
                                       {"Id":3,"PaymentTypeId":12,"Amount":3,"ExternalTypeId":2,"ExternalRef1":"***1111",
                                        "ExtenalIsComplete":true}])",
         "***7890 (€ 12,50), ***7890 (€ 5,00), ***1111"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.ClearRequests();
        Fill(dm->TableOrderPaymentTypes, c.rows);
        const auto result = Commit(true);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->HasError());
        EXPECT_EQ(result->Message, QStringLiteral("Bestelling 777 wacht op de kaart: scan kaart %1 opnieuw. De afronding "
                                                  "stuurt de kaartcode mee, en na het opnieuw opstarten is alleen het einde "
                                                  "ervan bewaard.")
                                       .arg(QString::fromUtf8(c.cards)));
        EXPECT_TRUE(Sent("/CommitOrder").empty());
    }
}

TEST_F(CommitTest, WhenTheOrderCannotBeAskedNothingIsCommitted)
{
    backend.On("POST", "/CommitOrder", TFakeAnswer::Dropped());
    ASSERT_TRUE(Commit(true).has_value());
    ASSERT_TRUE(dm->CommitOutcomeUnknown());
    backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(R"({"notification":2,"message":"Storing."})", 500));
    const auto second = Commit(true);
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->HasError());
    EXPECT_TRUE(second->Message.startsWith("Het is nog niet bekend of de bestelling al is afgerond")) << second->Message.toStdString();
    EXPECT_EQ(Sent("/CommitOrder").size(), 1u);
    EXPECT_TRUE(dm->CommitOutcomeUnknown()) << "the next press asks again";
    // A failure with an answer leaves nothing unknown.
    backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(R"({"orderId":777,"orderStatus":3})"));
    backend.On("POST", "/CommitOrder", TFakeAnswer::Json(R"({"notification":2,"message":"Betaling ontbreekt."})", 400));
    ASSERT_TRUE(Commit(true).has_value());
    EXPECT_EQ(Sent("/CommitOrder").size(), 2u);
    EXPECT_FALSE(dm->CommitOutcomeUnknown());
}

// A drop of an order whose commit is in doubt (the whole order thrown away, or one line) asks the back
// end first, read as the commit reads it: a committed order is never discarded (its payments leave the
// till and it is opened again as it stands, the cashier told it was paid); only an order still open is
// discarded. A look-up that finds the order but cannot tell asks the cashier; only "Ja" to "still open"
// lets the drop go. Without an answer nothing goes, and the next drop asks again.
TEST_F(CommitTest, ADropWhileTheCommitIsInDoubtLooksTheOrderUpFirst)
{
    enum class TCashier { NotAsked, Ja, Nee, Absent };
    enum class TFinds { Committed, Open, NotKnown };
    struct TCase
    {
        const char* Name;
        TFakeAnswer LookUp;   // %1: the order's id
        TCashier Cashier;
        TFinds Finds;
    };
    const auto order = [](const char* body) { return TFakeAnswer::Json(body); };
    const TCase cases[] = {
        {"paid now", order(R"({"orderId":%1,"orderStatus":0,"OrderIsPayed":true,"orderDetails":[]})"), TCashier::NotAsked,
         TFinds::Committed},
        {"paid now, as text", order(R"({"orderId":"%1","orderStatus":"0"})"), TCashier::NotAsked, TFinds::Committed},
        {"still open", order(R"({"orderId":%1,"orderStatus":3,"orderDetails":[]})"), TCashier::NotAsked, TFinds::Open},
        {"no status, the cashier says still open", order(R"({"orderId":%1,"orderDetails":[]})"), TCashier::Ja, TFinds::Open},
        {"a status of text, the cashier says no", order(R"({"orderId":%1,"orderStatus":"betaald"})"), TCashier::Nee,
         TFinds::NotKnown},
        {"a status of null, no one to ask", order(R"({"orderId":%1,"orderStatus":null})"), TCashier::Absent,
         TFinds::NotKnown},
        {"another order", order(R"({"orderId":1,"orderStatus":3})"), TCashier::Absent, TFinds::NotKnown},
        {"dropped", TFakeAnswer::Dropped(), TCashier::NotAsked, TFinds::NotKnown},
        {"a failure", order(R"({"notification":2,"message":"Storing."})"), TCashier::NotAsked, TFinds::NotKnown},
    };
    enum class TRoad { WholeOrder, OneLine };
    QList<int> opened;
    QList<TNotificationItem> notices;
    const int openedId = TMsg::Subscribe<TOrderFoundCommittedMessage>([&](TOrderFoundCommittedMessage m) { opened << m.OrderId; });
    const int noticeId = TMsg::Subscribe<TNotificationItem>([&](const TNotificationItem& n) { notices << n; });
    backend.On("POST", "/DiscardOrder", TFakeAnswer::Json(R"({"notification":4,"message":""})"));
    backend.On("POST", "/DiscardOrderItems", TFakeAnswer::Json(R"({"notification":4,"message":""})"));
    int orderId = 7100;
    for (const TRoad road : {TRoad::WholeOrder, TRoad::OneLine})
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(road == TRoad::WholeOrder ? "whole order, " : "one line, ") + c.Name);
            ++orderId;
            SetOrder(orderId, 3);
            Fill(dm->TableOrderDetails, QStringLiteral(R"([
                {"OrderId":%1,"OrderItemId":501,"TicketTypeId":101,"SalePrice":12.5,"Count":1,"IsChecked":true},
                {"OrderId":%1,"OrderItemId":500,"TicketTypeId":101,"SalePrice":12.5,"Count":1,"IsChecked":true}])")
                                            .arg(orderId)
                                            .toUtf8()
                                            .constData());
            Fill(dm->TableOrderPaymentTypes, R"([{"Id":1,"PaymentTypeId":1,"Amount":25}])");
            backend.On("POST", "/CommitOrder", TFakeAnswer::Dropped());
            ASSERT_TRUE(Commit(true).has_value());
            ASSERT_TRUE(dm->CommitOutcomeUnknown());

            TFakeAnswer lookUp = c.LookUp;
            if (lookUp.Body.find("%1") != std::string::npos)
                lookUp.Body = QString::fromStdString(lookUp.Body).arg(orderId).toStdString();
            backend.On("GET", "/GetOrderDetails", lookUp);
            backend.ClearRequests();
            opened.clear();
            notices.clear();
            QStringList asked;
            dm->AskCashier = nullptr;
            if (c.Cashier == TCashier::Ja || c.Cashier == TCashier::Nee || c.Cashier == TCashier::NotAsked) {
                const bool ja = c.Cashier == TCashier::Ja;
                dm->AskCashier = [&asked, ja](const QString& text, const QString&, std::function<void(bool)> answer) {
                    asked << text;
                    answer(ja);
                };
            }
            std::optional<std::pair<bool, bool>> out;
            dm->OrderDeleteItems(road == TRoad::WholeOrder ? 0 : 501,
                                 [&](bool deleted, bool refused) { out = std::make_pair(deleted, refused); });
            ASSERT_TRUE(WaitFor([&] { return out.has_value(); }));
            QTest::qWait(50);

            QStringList paths;
            for (const TFakeRequest& r : backend.Requests())
                paths << QString::fromStdString(r.Path);
            const QString drop = road == TRoad::WholeOrder ? QStringLiteral("/DiscardOrder") : QStringLiteral("/DiscardOrderItems");
            EXPECT_EQ(paths, c.Finds == TFinds::Open ? QStringList({"/GetOrderDetails", drop}) : QStringList({"/GetOrderDetails"}))
                << "asked first, dropped only when still open";
            EXPECT_EQ(out->first, c.Finds == TFinds::Open && road == TRoad::WholeOrder);
            EXPECT_EQ(out->second, c.Finds != TFinds::Open) << "a drop that did not go is refused";
            EXPECT_EQ(asked.size(), c.Cashier == TCashier::Ja || c.Cashier == TCashier::Nee ? 1 : 0);
            if (!asked.isEmpty())
                EXPECT_TRUE(asked[0].endsWith(QStringLiteral("Is bestelling %1 in Zelkora nog open (niet betaald)?").arg(orderId)))
                    << asked[0].toStdString();
            EXPECT_EQ(dm->CommitOutcomeUnknown(), c.Finds == TFinds::NotKnown) << "settled by the look-up, or asked again";
            EXPECT_FALSE(dm->OrderCommitIsBusy());
            if (c.Finds == TFinds::Committed) {
                EXPECT_EQ(opened, QList<int>{orderId}) << "opened again as it stands";
                EXPECT_FALSE(HasRow(dm->TableOrderPaymentTypes)) << "a paid order keeps no payment on the till";
                EXPECT_EQ(dm->LastCommitedOrderId, orderId);
                EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), [&](const TNotificationItem& n) {
                    return n.NotificationType == TNotificationType::InformationPopUp
                           && n.msg.startsWith(QStringLiteral("Bestelling %1 was al afgerond en betaald: ze is niet verwijderd.")
                                                   .arg(orderId));
                }));
            } else {
                EXPECT_TRUE(opened.isEmpty());
            }
            if (c.Finds == TFinds::NotKnown) {
                EXPECT_TRUE(HasRow(dm->TableOrderPaymentTypes)) << "nothing of the order goes";
                EXPECT_EQ(dm->TableOrderId(), orderId);
                if (asked.isEmpty())
                    EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), [](const TNotificationItem& n) {
                        return n.NotificationType == TNotificationType::ErrorPopup
                               && n.msg.startsWith(QStringLiteral("Het is nog niet bekend of bestelling"))
                               && n.msg.endsWith(QStringLiteral("Er is niets verwijderd"));
                    }));
            }
            // What the doubt of this order left behind goes with it.
            dm->CommitDoubtAnsweredByCashier(orderId, false);
        }
    dm->AskCashier = nullptr;
    TMsg::UnSubscribe<TOrderFoundCommittedMessage>(openedId);
    TMsg::UnSubscribe<TNotificationItem>(noticeId);
}

// Without a commit in doubt a drop goes out at once: nothing is looked up.
TEST_F(CommitTest, ADropWithoutACommitInDoubtGoesOutAtOnce)
{
    backend.On("POST", "/DiscardOrderItems", TFakeAnswer::Json(R"({"notification":4,"message":""})"));
    std::optional<bool> refused;
    dm->OrderDeleteItems(501, [&](bool, bool r) { refused = r; });
    ASSERT_TRUE(WaitFor([&] { return refused.has_value(); }));
    EXPECT_FALSE(*refused);
    EXPECT_TRUE(Sent("/GetOrderDetails").empty());
    EXPECT_EQ(Sent("/DiscardOrderItems").size(), 1u);
}

TEST_F(CommitTest, LogLinesHoldTheParametersAndTheAnswerWithoutDocumentsOrSecrets)
{
    dm->RESTClientMain->SetDefaultHeader("pw", "xxxxxgeheimxxxxx");
    ASSERT_TRUE(Commit(true).has_value());
    const QString log = LogText();
    const qsizetype params = log.indexOf("Commit params: ");
    ASSERT_GE(params, 0) << log.toStdString();
    EXPECT_TRUE(log.indexOf("sourceIPAddress:\n", params) > params) << "empty value listed";
    EXPECT_TRUE(log.contains("ticketManagerType:NoPrinter"));
    EXPECT_TRUE(log.contains("\"orderItemId\":501"));
    const qsizetype response = log.indexOf("Commit response: ");
    ASSERT_GT(response, params);
    EXPECT_TRUE(log.contains("\"ClientDoc\":\"[document, 12 tekens]\"")) << log.toStdString();
    EXPECT_FALSE(log.contains("JVBERi0xLjQK"));
    EXPECT_FALSE(log.contains("geheim"));

    // The scanned card code of a payment row keeps its last four characters only.
    EXPECT_FALSE(log.contains("GC-99887766554433"));
    EXPECT_FALSE(log.contains("9988776655"));
    EXPECT_TRUE(log.contains("\"externalRef1\":\"***4433\"")) << log.toStdString();
}

TEST_F(CommitTest, ACardCodeKeepsOnlyItsLastFourInTheLogAndTheErrorMail)
{
    // An answer that echoes the payment row and cannot be read: its error line (and so the mail)
    // carries the answer.
    backend.On("POST", "/CommitOrder",
               TFakeAnswer::Json(R"({"OrderId":777,"orderPayments":[{"paymentTypeId":12,"externalRef1":"GC-99887766554433"})"));
    QStringList errorLines;
    const auto result = CommitKeepingErrorLines(errorLines);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->HasError());
    const QString log = LogText();
    EXPECT_TRUE(log.contains("Commit params: ")) << log.toStdString();
    EXPECT_TRUE(log.contains("Commit response: ")) << log.toStdString();
    ASSERT_FALSE(errorLines.isEmpty());
    const QString mail = TErrorMail::MailText(errorLines.join(u'\n'));
    for (const QString& text : {log, mail}) {
        EXPECT_FALSE(text.contains("99887766")) << text.toStdString();
        EXPECT_TRUE(text.contains("***4433")) << text.toStdString();
    }
}

// A wallet line sold to a visitor: its code (in extraInfo and externalRef1) keeps its last four, and
// the visitor's name, e-mail, phone and postcode appear neither in the commit's log lines nor in the
// error mail of an answer that echoes the lines and cannot be read.
TEST_F(CommitTest, AWalletLineAndAVisitorLeaveOnlyTheCodesLastFourInTheLogAndTheMail)
{
    const QStringList personal = {"Jansen", "a.jansen@example.nl", "0612345678", "1234AB", "Annelies"};
    Fill(dm->TableVisitor, R"([{"Id":4711,"Firstname":"Annelies","Lastname":"Jansen"}])");
    Fill(dm->TableOrderDetails, R"([
        {"OrderId":777,"OrderItemId":502,"TicketTypeId":101,"SalePrice":12.5,"Count":1,"IsChecked":true,
         "ExtraInfo":"ZKW-000123456789","ExternalRef1":"ZKW-000123456789","VisitorName":"Annelies Jansen",
         "VisitorEmail":"a.jansen@example.nl","VisitorPhone1":"0612345678","VisitorZip":"1234AB"}])");
    backend.On("POST", "/CommitOrder", TFakeAnswer::Json(
        R"({"OrderId":777,"orderDetails":[{"orderItemId":502,"extraInfo":"ZKW-000123456789","visitorName":"Annelies Jansen",)"
        R"("visitorEmail":"a.jansen@example.nl","visitorPhone1":"0612345678","visitorZip":"1234AB"})"));
    QStringList errorLines;
    const auto result = CommitKeepingErrorLines(errorLines);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->HasError());
    ASSERT_FALSE(errorLines.isEmpty());
    EXPECT_TRUE(Sent("/CommitOrder").front().Body.find("a.jansen@example.nl") != std::string::npos)
        << "the back end still gets the whole line";
    const QString log = LogText();
    ASSERT_TRUE(log.contains("Commit params: ")) << log.toStdString();
    const QString mail = TErrorMail::MailText(errorLines.join(u'\n'));
    for (const QString& text : {log, mail}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(text.contains("0001234")) << "no more of the code than its last four";
        EXPECT_TRUE(text.contains("\"extraInfo\":\"***6789\""));
        for (const QString& field : personal)
            EXPECT_FALSE(text.contains(field)) << field.toStdString();
    }
    EXPECT_TRUE(log.contains("\"visitorEmail\":\"***\"")) << "the field is named, its value left out";
    EXPECT_TRUE(log.contains("visitorName:***"));
}

TEST_F(CommitTest, LongAnswersAreCutInTheLog)
{
    const QString longText(TdmMain::CommitLogMaxChars + 500, u'x');
    const QString logged = TdmMain::CommitLogText(longText);
    EXPECT_TRUE(logged.startsWith(QString(100, u'x')));
    EXPECT_TRUE(logged.endsWith(QStringLiteral("[afgekapt, %1 tekens]").arg(longText.size())));
    EXPECT_LT(logged.size(), TdmMain::CommitLogMaxChars + 100);
}

} // namespace

// ---------------------------------------------------------------- a sale against the demo venue

namespace {

using DemoSaleTest = TDemoSaleFixture;

TEST_F(DemoSaleTest, CashSaleCommitsAndPrintsEveryTicket)
{
    ASSERT_TRUE(AddTicket(101, 2));
    ASSERT_TRUE(AddTicket(102, 1));
    EXPECT_EQ(dm->TableOrderDetails->RecordCount(), 3);   // a line per ticket
    dm->SetHotPaymentTypeId(1);
    dm->TableOrderPaymentTypes->Open();
    dm->TableOrderPaymentTypes->AppendRecord({{"PaymentTypeId", 1}, {"Amount", QVariant::fromValue(Currency::FromDouble(62.5))}});
    const auto result = Commit();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->HasError()) << result->Message.toStdString();
    EXPECT_EQ(dm->ReqCommitOrder->Current().AsInteger("OrderId"), dm->TableOrderId());
    EXPECT_EQ(dm->ReqCommitOrder->Current().AsString("ClientPrintLineA").count("<p>"), 3);
    EXPECT_TRUE(dm->ReqCommitOrder->Current().AsString("ClientPrintLineB").contains("Totaal  62,50"));
}

// Only tickets are printed as tickets: a sale of products alone prints none, and products are on the
// receipt only, beside the tickets.
TEST_F(DemoSaleTest, OnlyTicketsPrintAsTicketsAndProductsOnlyOnTheReceipt)
{
    struct Case { const char* name; QList<std::pair<int, int>> items; int tickets; QStringList onTheReceipt; };
    const Case cases[] = {
        {"booklets only", {{201, 2}}, 0, {"2 x Programmaboekje  10,00", "Totaal  10,00"}},
        {"tickets and a booklet", {{101, 2}, {201, 1}}, 2, {"Volwassene", "1 x Programmaboekje  5,00", "Totaal  55,00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm->ResetTillora(false, false, false);
        for (const auto& [type, count] : c.items)
            ASSERT_TRUE(AddTicket(type, count));
        dm->OrderCalcTotals();
        dm->SetHotPaymentTypeId(1);
        dm->TableOrderPaymentTypes->Open();
        dm->TableOrderPaymentTypes->AppendRecord({{"PaymentTypeId", 1}, {"Amount", QVariant::fromValue(dm->CurrentSumSelectedOrderDetails)}});
        const auto result = Commit();
        ASSERT_TRUE(result.has_value());
        ASSERT_FALSE(result->HasError()) << result->Message.toStdString();
        const QString tickets = dm->ReqCommitOrder->Current().AsString("ClientPrintLineA");
        const QString receipt = dm->ReqCommitOrder->Current().AsString("ClientPrintLineB");
        EXPECT_EQ(tickets.count("<p>"), c.tickets) << tickets.toStdString();
        EXPECT_FALSE(tickets.contains("Programmaboekje")) << tickets.toStdString();
        for (const QString& text : c.onTheReceipt)
            EXPECT_TRUE(receipt.contains(text)) << text.toStdString() << " | " << receipt.toStdString();
    }
}

// A product keeps its count on one line, whose price is that of all its pieces.
TEST_F(DemoSaleTest, ProductOfThreeIsOneLineAtTheTotalPrice)
{
    ASSERT_TRUE(AddTicket(201, 3));
    ASSERT_EQ(dm->TableOrderDetails->RecordCount(), 1);
    EXPECT_EQ(dm->TableOrderDetails->Current().AsInteger("Count"), 3);
    dm->OrderCalcTotals();
    EXPECT_EQ(dm->CurrentSumSelectedOrderDetails, Currency::FromDouble(15));
}

TEST_F(DemoSaleTest, ReservationTakesTheFeeOnceAndWaitingListHoldsNoSeat)
{
    dm->SetHotPaymentTypeId(uCommon::RESERVATION_ID);
    ASSERT_TRUE(AddTicket(101, 1));
    auto fee = dm->AddAutomaticProductCostForReservationIfNecessary();
    ASSERT_TRUE(fee.has_value());
    ASSERT_TRUE(AddTicket(0, 1, fee));
    EXPECT_FALSE(dm->AddAutomaticProductCostForReservationIfNecessary().has_value());
    EXPECT_EQ(Column(dm->TableOrderDetails, "TicketTypeId"), QList<int>({202, 101}));
    auto result = Commit();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->HasError()) << result->Message.toStdString();
    EXPECT_EQ(dm->ReqCommitOrder->Current().AsInteger("TransactieStatus"), 2);
    EXPECT_EQ(dm->ReqCommitOrder->Current().AsInteger("ReservationId"), dm->TableOrderId());

    dm->ResetTillora(false, false, false);
    Fill(dm->TableVisitor, R"([{"Id":4711,"Lastname":"Jansen"}])");
    dm->SetHotPaymentTypeId(uCommon::WAITINGLIST_ID);
    ASSERT_TRUE(AddTicket(101, 1));
    EXPECT_EQ(dm->TableOrderDetails->Current().AsInteger("orderStatus"), 4);
    EXPECT_EQ(Sent("/AddOrderItem").back().Header("IsWaitingList"), "True");
    result = Commit();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(dm->ReqCommitOrder->Current().AsInteger("TransactieStatus"), 4);
}

TEST_F(DemoSaleTest, DemoRefusesAShowWhoseDayHasClosed)
{
    uCommon::CurrentShowId -= 20;   // the same show two days ago
    uCommon::CurrentShowStart = uCommon::CurrentShowStart.addDays(-2);
    SetRoles({"BookTicketsBeyondDayClosure"});   // the client lets it through; the back end still refuses
    std::optional<TServerResult> result;
    ASSERT_TRUE(dm->TableTicketTypes->Locate("TicketTypeId", 101));
    ASSERT_TRUE(dm->OrderAddItem(1, {}, [&](const TServerResult& r, int, bool) { result = r; }));
    ASSERT_TRUE(WaitFor([&] { return result.has_value(); }));
    EXPECT_TRUE(result->HasError());
    EXPECT_EQ(result->Message, "De verkoop voor deze voorstelling is gesloten.");
}

} // namespace

// ---------------------------------------------------------------- a whole sale through the data module

namespace {

// Log in, preload and load the show status through the session operations, then sell.
using WholeSaleTest = TSessionFixture;

TEST_F(WholeSaleTest, LogInPreloadShowStatusTwoTicketsCashAndCommit)
{
    ASSERT_EQ(LoginMember(), true);
    ASSERT_TRUE(dm->TableTilloras->Locate("name", "Kassa Hal"));
    const auto user = LoginUser();
    ASSERT_TRUE(user.has_value() && user->first) << (user ? user->second.toStdString() : "");
    const auto preload = RunPreLoad();
    ASSERT_TRUE(preload.has_value() && !preload->HasError());

    // The programme view chooses tonight's ballet (seated, two ranks).
    const QDate today = QDate::currentDate();
    const int showId = int(QDate(2020, 1, 1).daysTo(today)) * 10 + 2;
    uCommon::CurrentShowTitle = "Het Zwanenmeer";
    uCommon::CurrentShowStart = QDateTime(today, QTime(20, 0));
    std::optional<TServerResult> status;
    dm->ShowLoadStatus(showId, true, [&](const TServerResult& r) { status = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.has_value(); }, 15000));
    ASSERT_FALSE(status->HasError()) << status->Message.toStdString();
    ASSERT_TRUE(dm->TableRanks->Locate("Id", 1));
    ASSERT_TRUE(dm->TableTicketTypes->Locate("TicketTypeId", 101));

    std::optional<TServerResult> added;
    bool newOrder = false;
    ASSERT_TRUE(dm->OrderAddItem(2, {}, [&](const TServerResult& r, int, bool isNew) {
        added = r;
        newOrder = isNew;
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return added.has_value(); }, 15000));
    ASSERT_FALSE(added->HasError()) << added->Message.toStdString();
    EXPECT_TRUE(newOrder);
    const int orderId = dm->TableOrderId();
    ASSERT_GT(orderId, 0);
    // A line per ticket, each of one.
    EXPECT_EQ(dm->TableOrderDetails->RecordCount(), 2);
    EXPECT_EQ(dm->TableOrderDetails->Current().AsInteger("Count"), 1);

    dm->OrderCalcTotals();
    EXPECT_EQ(dm->CurrentSumSelectedOrderDetails, Currency::FromDouble(50));
    dm->SetHotPaymentTypeId(1);
    dm->TableOrderPaymentTypes->Open();
    dm->TableOrderPaymentTypes->AppendRecord({{"PaymentTypeId", 1}, {"Amount", QVariant::fromValue(Currency::FromDouble(50))}});
    dm->OrderCalcTotals();
    EXPECT_EQ(dm->CurrentSumOrderPaymenTypes, Currency::FromDouble(50));

    std::optional<TServerResult> committed;
    int announced = 0;
    const int id = TMsg::Subscribe<TOrderIsCommitedMessage>([&](const TOrderIsCommitedMessage&) { ++announced; });
    dm->OrderCommit(true, false, false, false, [&](const TServerResult& r) { committed = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return committed.has_value(); }, 15000));
    TMsg::UnSubscribe<TOrderIsCommitedMessage>(id);
    ASSERT_FALSE(committed->HasError()) << committed->Message.toStdString();
    EXPECT_EQ(announced, 1);

    const TFakeRequest commit = backend.LastRequest();
    EXPECT_EQ(commit.Path, "/CommitOrder");
    EXPECT_EQ(commit.Header("orderId"), QString::number(orderId).toStdString());
    EXPECT_EQ(commit.Header("tilloraName"), "Kassa%20Hal");
    EXPECT_EQ(commit.Header("accountName"), "Demo%20Kassamedewerker");
    EXPECT_EQ(commit.Header("TilloraId"), "1");
    EXPECT_EQ(dm->ReqCommitOrder->Current().AsInteger("OrderId"), orderId);
    EXPECT_EQ(dm->ReqCommitOrder->Current().AsString("ClientPrintLineA").count("<p>"), 2);
    EXPECT_TRUE(dm->ReqCommitOrder->Current().AsString("ClientPrintLineB").contains("Totaal  50,00"));
}

} // namespace

// A sale or a reservation's pay-off with an amount due never goes out without a payment (tickets issued
// with nothing paid): refused with its reason, nothing sent. Collecting a paid order, a line of nothing
// and a sale with its payment go out.
TEST_F(CommitTest, AnAmountDueNeverGoesOutWithoutItsPayments)
{
    struct TCase
    {
        const char* Name;
        TTilloraMode Mode;
        const char* Payments;   // nullptr: none on the till
        double Price;
        bool Goes;
    };
    const TCase cases[] = {
        {"a sale, nothing paid", TTilloraMode::VerkopenNormaal, nullptr, 12.5, false},
        {"a sale on name, nothing paid", TTilloraMode::VerkopenOpNaam, nullptr, 12.5, false},
        {"a reservation's pay-off, nothing paid", TTilloraMode::AfhalenReservering, nullptr, 12.5, false},
        {"a sale with its payment", TTilloraMode::VerkopenNormaal, R"([{"Id":1,"PaymentTypeId":1,"Amount":12.5}])", 12.5, true},
        {"a line of nothing", TTilloraMode::VerkopenNormaal, nullptr, 0, true},
        {"collecting a paid order", TTilloraMode::Afhalen, nullptr, 12.5, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Fill(dm->TableOrderDetails, QStringLiteral(R"([{"OrderId":777,"OrderItemId":501,"TicketTypeId":101,"SalePrice":%1,
            "Count":1,"IsChecked":true}])")
                                        .arg(c.Price)
                                        .toUtf8()
                                        .constData());
        if (c.Payments)
            Fill(dm->TableOrderPaymentTypes, c.Payments);
        else
            dm->TableOrderPaymentTypes->Close();
        dm->CurrentTilloraMode = c.Mode;
        backend.ClearRequests();
        const auto result = Commit(false);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(Sent("/CommitOrder").size(), c.Goes ? 1u : 0u);
        EXPECT_EQ(result->HasError(), !c.Goes) << result->Message.toStdString();
        if (!c.Goes)
            EXPECT_EQ(result->Message, QStringLiteral("Bestelling 777 heeft nog € 12,50 te betalen, maar er staat geen "
                                                      "betaling bij: er is niets verstuurd. Kies een betaalwijze en druk "
                                                      "opnieuw op afrekenen."));
    }
}
