// REST tables against the fake back end over real HTTPS: how answers become results, what the log
// says, the order of completion, one exchange at a time, and what reaches the server.
#include "core/CurlTransport.h"
#include "core/MessageBus.h"
#include "core/TlsTrust.h"
#include "core/Utils.h"
#include "core/ZelkoraRest.h"
#include "tests/fakes/FakeBackend.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <thread>
#include <typeindex>

namespace {

// Collects what the bus carries while it lives.
class TBusRecorder
{
public:
    // The constructor subscribes in two ways. Log lines arrive through the typed TMsg channel.
    // Results are taken straight from the default manager, because only that handler receives the
    // sender pointer. Both handlers append to Events, so a test can check how log lines and
    // broadcasts interleave.
    TBusRecorder()
    {
        fLogId = TMsg::Subscribe<TRestLog>([this](TRestLog log) { Logs.push_back(log); Events.push_back("log"); });
        // The subscription key is the type_index of TMessage<TServerResult>. The static_cast below
        // relies on the manager handing this handler only messages registered under that key.
        fResultId = TMessageManager::DefaultManager().SubscribeToMessage(
            std::type_index(typeid(TMessage<TServerResult>)), [this](const void* sender, const TMessageBase& m) {
                Senders.push_back(sender);
                Results.push_back(static_cast<const TMessage<TServerResult>&>(m).Value());
                Events.push_back("broadcast");
            });
    }
    // The destructor unsubscribes with the saved ids. A recorder declared inside a loop iteration
    // therefore stops collecting when that iteration ends. Without this, the handlers would go on
    // writing through a dangling this.
    ~TBusRecorder()
    {
        TMsg::UnSubscribe<TRestLog>(fLogId);
        TMessageManager::DefaultManager().Unsubscribe(std::type_index(typeid(TMessage<TServerResult>)), fResultId);
    }
    // These hold the log lines in the order the bus delivered them.
    std::vector<TRestLog> Logs;
    std::vector<TServerResult> Results;
    // Each entry pairs by index with Results and holds the object that sent that result.
    std::vector<const void*> Senders;
    // This holds a merged timeline of "log" and "broadcast" entries. A test may also push its own
    // markers, such as "callback".
    std::vector<std::string> Events;

private:
    // These are the ids returned by the two Subscribe calls, and the destructor needs them to
    // unsubscribe.
    int fLogId = 0;
    int fResultId = 0;
};

class RestTable : public ::testing::Test
{
protected:
    // This runs once for the whole suite. It adds the fake back end's CA file to the trusted set,
    // so the real TLS handshakes to it can verify.
    static void SetUpTestSuite() { TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile())); }

    // Each test gets a fresh exchange queue, a running back end and a client that points at it.
    void SetUp() override
    {
        // The exchange queue is static and shared between tests. Without the reset, the shutdown
        // state left by NothingCompletesOnceShutdownBegan would block every later test.
        TRestExchangeQueue::ResetForTests();
        ASSERT_TRUE(fBackend.Start());
        // Resources are appended to this base. For example, the resource "Case" becomes the path
        // /api/Case, which is the path the back-end routes are registered on.
        fClient.BaseURL = fBackend.BaseUrl() + "/api";
    }

    // A request table with two fields and one row that an answer replaces.
    std::unique_ptr<TZKRestFDMemTable> MakeTable(const QString& resource)
    {
        // The table is named after its resource and bound to the shared client, so any BaseURL
        // change a test makes reaches every table made after it.
        auto table = std::make_unique<TZKRestFDMemTable>();
        table->setObjectName(resource);
        table->RestRequest()->SetClient(&fClient);
        table->RestRequest()->Resource = resource;
        table->AddField("Id", TFieldKind::Integer);
        table->AddField("Name", TFieldKind::String, 50);
        table->Open();
        // The placeholder row with Id 99 lets StillHoldsOldRow tell whether an answer replaced the
        // rows or left them alone.
        table->AppendRecord({{"Id", 99}, {"Name", "vorige"}});
        return table;
    }

    // Runs one request and waits for its callback.
    static std::optional<TServerResult> Run(TZKRestFDMemTable& table, int waitMs = 10000)
    {
        // The result stays empty if the callback has not run within waitMs, so callers ASSERT
        // has_value. qWaitFor spins the event loop, which the completion needs in order to be
        // delivered.
        std::optional<TServerResult> result;
        table.RestRequestExecuteAsync([&](const TServerResult& r) { result = r; });
        QTest::qWaitFor([&] { return result.has_value(); }, waitMs);
        return result;
    }

    // This starts a back end only to learn a port, then stops it. Requests to the returned URL
    // then find nothing listening, and the tests use it for the refused-connection cases.
    static QString ClosedBaseUrl()
    {
        TFakeBackend closed;
        closed.Start();
        const QString url = closed.BaseUrl() + "/api";
        closed.Stop();
        return url;
    }

    TFakeBackend fBackend;
    TRESTClient fClient;
};

// This moves the cursor to the first record. It is true only when exactly one row remains and that
// row is the Id 99 placeholder from MakeTable.
bool StillHoldsOldRow(MemTable& t)
{
    t.First();
    return t.RecordCount() == 1 && t.FieldByName("Id").AsInteger() == 99;
}

} // namespace

// Each case sends one answer, or one way of having no answer. It then checks the result's type,
// number, status and message, whether the table was filled, how many log lines were errors or
// no-answer lines, and that exactly one result was broadcast.
TEST_F(RestTable, AnswersBecomeResultsAndOnlyNonErrorsFillTheTable)
{
    // Answer lets the back end reply. Cancel aborts the exchange once the server has it. Refused
    // points the client at a port with no listener.
    enum class THow { Answer, Cancel, Refused };
    // This is a marker compared by value at the message check: a case that carries it only needs a
    // non-empty message.
    const QString anyText = QStringLiteral("<any text>");
    struct Case
    {
        const char* name;
        TFakeAnswer answer;
        QString root;
        TNotificationType type;
        int status;
        QString message;
        int filledRows;     // -1: the table keeps its old row
        int errorLines = 0; // log lines sent as errors (and so mailed)
        THow how = THow::Answer;
        int noAnswerLines = 0;   // lines of an exchange that brought no answer (logged, never mailed)
    };
    // The 3000 ms delay is far past the 500 ms read time-out set per case, so the "time-out" case
    // ends on the client side before the answer comes.
    TFakeAnswer slow = TFakeAnswer::Json("[]");
    slow.Delay = std::chrono::milliseconds(3000);
    TFakeAnswer gzipped = TFakeAnswer::Json(R"([{"Id":1,"Name":"a"},{"Id":2,"Name":"b"}])");
    gzipped.Gzip = true;
    // The Location header is a relative path on the same server. The expected RedirectText result
    // shows that even a same-server redirect is not followed by default.
    const auto redirect = [](int status) {
        TFakeAnswer moved = TFakeAnswer::Text("", status);
        moved.Headers = {{"Location", "/api/Elders"}};
        return moved;
    };
    // The expectations fix how the notification number and the HTTP status combine. Number 3 in a
    // 200 gives Warning. Number 2 gives Error even in a 200. A 500 stays Error although its number
    // 4 would otherwise give Information. A 401 gives ErrorPopup whether or not its body carries a
    // message.
    const Case cases[] = {
        {"200 without notification", TFakeAnswer::Json(R"([{"Id":1,"Name":"Zaal 1"}])"), "",
         TNotificationType::Information, 200, "", 1},
        {"200 with a warning", TFakeAnswer::Json(R"({"notification":3,"message":"Let op","rows":[{"Id":7},{"Id":8}]})"),
         "rows", TNotificationType::Warning, 200, "Let op", 2},
        {"gzip answer", gzipped, "", TNotificationType::Information, 200, "", 2},
        {"html 500", TFakeAnswer::Text("<html>boom</html>", 500, "text/html"), "", TNotificationType::Error, 500, "", -1},
        {"empty 401", TFakeAnswer::Text("", 401), "", TNotificationType::ErrorPopup, 401, "", -1},
        {"401 keeps its message", TFakeAnswer::Json(R"({"message":"Onjuist wachtwoord"})", 401), "",
         TNotificationType::ErrorPopup, 401, "Onjuist wachtwoord", -1},
        {"400 is an answer, not a failed exchange",
         TFakeAnswer::Json(R"({"notification":2,"message":"Ongeldige stoel"})", 400), "", TNotificationType::Error, 400,
         "Ongeldige stoel", -1},
        {"500 naming a harmless type is still an error", TFakeAnswer::Json(R"({"notification":4,"message":"x"})", 500),
         "", TNotificationType::Error, 500, "x", -1},
        {"error number in a 200", TFakeAnswer::Json(R"({"notification":2,"message":"Uitverkocht"})"), "",
         TNotificationType::Error, 200, "Uitverkocht", -1},
        {"unreadable notification, 503", TFakeAnswer::Text(R"("notification": kapot)", 503), "",
         TNotificationType::Error, -1, "", -1},
        // An answer the back end sent that cannot be read fails its reading only: no error report.
        {"unreadable notification, 200: fill fails, error", TFakeAnswer::Text(R"({"Notification": kapot)", 200), "",
         TNotificationType::Error, 200, anyText, -1, 0},
        // Without an answer there is no HTTP status: 0, never a 200 that a status check would take for success.
        // No answer, a refused connection or a redirect is said as such; no program fault, nothing mailed.
        {"time-out", slow, "", TNotificationType::Error, 0, "Time-out: de server heeft niet op tijd geantwoord.", -1, 0,
         THow::Answer, 1},
        {"cancelled", slow, "", TNotificationType::Critical, -1, "", -1, 0, THow::Cancel},
        {"connection refused", TFakeAnswer::Json("[]"), "", TNotificationType::Error, 0, anyText, -1, 0, THow::Refused, 1},
        {"302 not followed", redirect(302), "", TNotificationType::Error, 302, TCurlTransport::RedirectText(), -1, 0,
         THow::Answer, 1},
        {"307 not followed", redirect(307), "", TNotificationType::Error, 307, TCurlTransport::RedirectText(), -1, 0,
         THow::Answer, 1},
    };
    // The open URL is kept so that a Refused case, which swaps in a closed URL, does not carry
    // over into the next case.
    const QString openBaseUrl = fClient.BaseURL;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fBackend.ClearRequests();
        fBackend.On("GET", "/api/Case", c.answer);
        // fClient is shared, so this must happen before MakeTable binds the new table to it.
        fClient.BaseURL = c.how == THow::Refused ? ClosedBaseUrl() : openBaseUrl;
        auto table = MakeTable("Case");
        table->RestResponseDataSetAdapter()->RootElement = c.root;
        // Both time-outs are short, so the slow answer turns into a time-out in about half a
        // second rather than three.
        table->RestRequest()->ReadTimeout = 500;
        table->RestRequest()->ConnectTimeout = 500;
        // The cancel case needs the exchange still running when Cancel is called, so it lifts both
        // time-outs well above the 3000 ms delay.
        if (c.how == THow::Cancel)
            table->RestRequest()->ReadTimeout = table->RestRequest()->ConnectTimeout = 10000;
        // The recorder lives for this iteration only, so its counts cover just this case's
        // exchange.
        TBusRecorder bus;
        std::optional<TServerResult> r;
        table->RestRequestExecuteAsync([&](const TServerResult& result) { r = result; });
        // The test waits until the server has the request, so the cancel hits a running exchange
        // rather than one still queued.
        if (c.how == THow::Cancel) {
            ASSERT_TRUE(fBackend.WaitForRequests(1));
            table->RestRequest()->Cancel();
        }
        QTest::qWaitFor([&] { return r.has_value(); }, 10000);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->NotificationType(), c.type);
        // The numeric notification must equal the enum's value, so code that checks either one
        // sees the same outcome.
        EXPECT_EQ(r->Notification(), int(c.type)) << "number and type stay in step";
        EXPECT_EQ(r->StatusCode, c.status);
        if (c.message == anyText)
            EXPECT_FALSE(r->Message.isEmpty());
        else
            EXPECT_EQ(r->Message, c.message);
        // Cases that are errors keep the placeholder row. Successful ones must hold exactly the
        // rows of the answer, or of its RootElement.
        if (c.filledRows < 0)
            EXPECT_TRUE(StillHoldsOldRow(*table));
        else
            EXPECT_EQ(table->RecordCount(), c.filledRows);
        const auto errorLines = std::count_if(bus.Logs.begin(), bus.Logs.end(), [](const TRestLog& l) { return l.IsError; });
        EXPECT_EQ(errorLines, c.errorLines);
        EXPECT_EQ(std::count_if(bus.Logs.begin(), bus.Logs.end(), [](const TRestLog& l) { return l.NoAnswer; }),
                  c.noAnswerLines);
        // Every exchange broadcasts exactly one result, failures and cancels included, and it
        // carries the same type the callback got.
        ASSERT_EQ(bus.Results.size(), 1u);
        EXPECT_EQ(bus.Results[0].NotificationType(), c.type) << "subscribers see what the callback saw";
    }
}

// An answer that cannot be read (wholly) is no program fault: nothing is mailed, the log names the answer
// and the value (never the whole answer), and the road gets an error naming them; the table keeps its
// rows. A list that marks takes the rest of the answer and marks the value.
TEST_F(RestTable, AnAnswerThatCannotBeReadFailsItsReadingOnlyAndIsNeverMailed)
{
    // Said lists text fragments that must appear, in the error message when Error is true and in
    // the unreadable log line when it is false.
    struct Case
    {
        const char* Name;
        TFakeAnswer Answer;
        bool Mark;
        bool Error;
        QStringList Said;   // in the result's message (an error) or the log line (marked)
        int Rows;           // -1: the table keeps its old row
    };
    // The expected text names the resource, the field and the quoted value that did not fit. In
    // the marking case, the offending value sits in the first row (index 0), and the text calls it
    // row 1, so rows are counted from 1 in the text.
    const Case cases[] = {
        {"a value that does not fit", TFakeAnswer::Json(R"([{"Id":"een","Name":"Jan Smit"}])"), false, true,
         {"Case", "veld Id", "\"een\""}, -1},
        {"no JSON", TFakeAnswer::Text(R"([{"Id":1,"Name":"Jan Smit"} kapot)", 200), false, true, {"Case"}, -1},
        {"a list that marks", TFakeAnswer::Json(R"([{"Id":"een","Name":"Jan Smit"},{"Id":2,"Name":"Els"}])"), true, false,
         {"Case", "veld Id, rij 1", "\"een\""}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fBackend.On("GET", "/api/Case", c.Answer);
        auto table = MakeTable("Case");
        // With marking on, a value that does not fit does not fail the fill. The row is kept and
        // the value is recorded as unreadable.
        table->RestResponseDataSetAdapter()->MarkUnreadableValues = c.Mark;
        TBusRecorder bus;
        const auto r = Run(*table);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->HasError(), c.Error) << r->Message.toStdString();
        // None of the log lines may be an error line, because an unreadable answer is not to be
        // mailed.
        for (const TRestLog& log : bus.Logs)
            EXPECT_FALSE(log.IsError) << "nothing mailed: " << log.LogLine.toStdString();
        const auto unreadable = std::find_if(bus.Logs.begin(), bus.Logs.end(), [](const TRestLog& l) { return l.Unreadable; });
        ASSERT_NE(unreadable, bus.Logs.end()) << "the log names what could not be read";
        // "Jan Smit" appears only in the answer body, so finding it in the log line would mean the
        // whole answer had been copied there.
        EXPECT_FALSE(unreadable->LogLine.contains("Jan Smit")) << "never the whole answer";
        // An error is reported in the result's message. A marked value shows up only in the
        // unreadable log line.
        const QString said = c.Error ? r->Message : unreadable->LogLine;
        for (const QString& part : c.Said)
            EXPECT_TRUE(said.contains(part)) << said.toStdString() << " lacks " << part.toStdString();
        if (c.Rows < 0) {
            EXPECT_TRUE(StillHoldsOldRow(*table));
        } else {
            ASSERT_EQ(table->RecordCount(), c.Rows);
            // Only the first row's Id is marked. The second row is read normally, giving Id 2, so
            // one bad value does not spoil the rest of the list.
            EXPECT_FALSE(table->UnreadableValueAt(0, table->FieldIndex("Id")).isEmpty());
            EXPECT_EQ(table->Record(1).AsInteger("Id"), 2);
        }
    }
}

// A cancel ends as Critical with status -1 and an empty message, and nothing is mailed. A refused
// connection ends as Error with a message. Neither touches the table's rows.
TEST_F(RestTable, CancelledAndRefusedRequestsReportFailures)
{
    TBusRecorder bus;
    TFakeAnswer slow = TFakeAnswer::Json("[]");
    slow.Delay = std::chrono::milliseconds(2000);
    fBackend.On("GET", "/api/Slow", slow);

    auto table = MakeTable("Slow");
    std::optional<TServerResult> cancelled;
    table->RestRequestExecuteAsync([&](const TServerResult& r) { cancelled = r; });
    // Cancel is called only once the request has reached the server, so it aborts a running
    // exchange.
    ASSERT_TRUE(fBackend.WaitForRequests(1));
    table->RestRequest()->Cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled.has_value(); }, 5000));
    EXPECT_EQ(cancelled->NotificationType(), TNotificationType::Critical);
    EXPECT_EQ(cancelled->StatusCode, -1);
    EXPECT_TRUE(cancelled->Message.isEmpty());
    EXPECT_TRUE(StillHoldsOldRow(*table));
    for (const auto& log : bus.Logs)
        EXPECT_FALSE(log.IsError) << "a cancel is no failure to mail";

    // This is set before MakeTable, because the new table reads its client's BaseURL when it
    // sends.
    fClient.BaseURL = ClosedBaseUrl();
    auto refused = MakeTable("Loginmember");
    const auto r = Run(*refused);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->NotificationType(), TNotificationType::Error);
    EXPECT_FALSE(r->Message.isEmpty());
    EXPECT_TRUE(StillHoldsOldRow(*refused));
}

// Each exchange writes a request line and a "Request done:" line. A refused connection adds one
// failure line between them, which is marked NoAnswer and not IsError.
TEST_F(RestTable, LogLinesNameTheRequestAndFailuresGetOneErrorLine)
{
    // Every GET under /api/ gets {}, so the suffix cases differ only in the path that is sent.
    fBackend.OnPrefix("GET", "/api/", TFakeAnswer::Json("{}"));
    struct Case { const char* name; QString suffix; QString line; std::string path; };
    // A suffix of spaces adds no path segment. A suffix with a slash or a space keeps its raw form
    // in the log line but is sent as one percent-encoded segment; for example, "a b/../c" becomes
    // a%20b%2F..%2Fc.
    const Case cases[] = {
        {"blank suffix", "  ", "Request: GetVisitor", "/api/GetVisitor"},
        {"suffix", "12", "Request: GetVisitor/12", "/api/GetVisitor/12"},
        {"suffix is one encoded segment", "a b/../c", "Request: GetVisitor/a b/../c", "/api/GetVisitor/a%20b%2F..%2Fc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBusRecorder bus;
        fBackend.ClearRequests();
        auto table = MakeTable("GetVisitor");
        table->RestRequest()->ResourceSuffix = c.suffix;
        ASSERT_TRUE(Run(*table).has_value());
        // A successful exchange writes exactly two lines, the request line and the done line.
        ASSERT_EQ(bus.Logs.size(), 2u);
        EXPECT_EQ(bus.Logs[0].LogLine, c.line);
        EXPECT_EQ(bus.Logs[1].LogLine, "Request done: " + c.line);
        EXPECT_FALSE(bus.Logs[0].IsError || bus.Logs[1].IsError);
        EXPECT_EQ(fBackend.LastRequest().Path, c.path);
    }

    TBusRecorder bus;
    fClient.BaseURL = ClosedBaseUrl();
    auto table = MakeTable("Loginmember");
    const auto r = Run(*table);
    ASSERT_TRUE(r.has_value());
    // A refused connection writes three lines: request, failure, done.
    ASSERT_EQ(bus.Logs.size(), 3u);
    EXPECT_EQ(bus.Logs[0].LogLine, "Request: Loginmember");
    // The failure line embeds the result's message. It ends with an empty RESPONSE part because no
    // answer came.
    EXPECT_EQ(bus.Logs[1].LogLine, "ERROR request: Request: Loginmember, Exception: " + r->Message + "\nRESPONSE: ");
    // A back end that does not listen is no program fault: written as a failure, not mailed.
    EXPECT_FALSE(bus.Logs[1].IsError);
    EXPECT_TRUE(bus.Logs[1].NoAnswer);
    EXPECT_EQ(bus.Logs[2].LogLine, "Request done: Request: Loginmember");
    EXPECT_FALSE(bus.Logs[2].IsError);
}

// On completion, the request's own table and every AutoUpdate adapter are filled first. The
// controls are enabled again, the callback runs, and only then is the result broadcast. An adapter
// without AutoUpdate can still read the same answer from inside the callback.
TEST_F(RestTable, CompletionFillsThenCallsBackThenBroadcasts)
{
    fBackend.On("GET", "/api/AddOrderItem",
                TFakeAnswer::Json(R"({"orderDetails":[{"Id":5,"Name":"Kaart"}],"capacitiesAvailable":[{"Id":1},{"Id":2}]})"));
    auto request = MakeTable("AddOrderItem");
    request->RestResponseDataSetAdapter()->RootElement = "orderDetails";

    // Another table bound to the same answer, refilled automatically; and one left to the handler.
    MemTable capacities;
    capacities.AddField("Id", TFieldKind::Integer);
    // This adapter is bound to the request table. With AutoUpdate set, it refills capacities from
    // the "capacitiesAvailable" element of each answer.
    TZKRESTResponseDataSetAdapter automatic;
    automatic.SetDataset(&capacities);
    automatic.RootElement = "capacitiesAvailable";
    automatic.AutoUpdate = true;
    automatic.SetZKRestFDMemTable(request.get());
    MemTable byHandler;
    byHandler.AddField("Id", TFieldKind::Integer);
    // With AutoUpdate unset, this adapter fills byHandler only when UpdateDataSet is called, here
    // from inside the callback.
    TZKRESTResponseDataSetAdapter manual;
    manual.SetDataset(&byHandler);
    manual.RootElement = "capacitiesAvailable";
    manual.SetZKRestFDMemTable(request.get());

    TBusRecorder bus;
    bool done = false;
    int rowsSeen = -1, capacitiesSeen = -1;
    bool controlsEnabledInCallback = false;
    // The second argument, true, asks for the table's controls to be disabled while the exchange
    // runs.
    request->RestRequestExecuteAsync(
        [&](const TServerResult&) {
            bus.Events.push_back("callback");
            rowsSeen = request->RecordCount();
            capacitiesSeen = capacities.RecordCount();
            controlsEnabledInCallback = !request->ControlsDisabled();
            EXPECT_TRUE(manual.UpdateDataSet()) << "the answer stays readable to other adapters";
            done = true;
        },
        true);
    // This is checked right after the call returns, so the controls are disabled synchronously,
    // before any answer arrives.
    EXPECT_TRUE(request->ControlsDisabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_EQ(rowsSeen, 1);
    EXPECT_EQ(capacitiesSeen, 2);
    EXPECT_TRUE(controlsEnabledInCallback);
    EXPECT_EQ(byHandler.RecordCount(), 2);
    // The two log lines (request and done) come first, then the callback, then the broadcast.
    // Subscribers therefore see a result only after the callback has acted on it.
    const std::vector<std::string> order = {"log", "log", "callback", "broadcast"};
    EXPECT_EQ(bus.Events, order);
    ASSERT_EQ(bus.Senders.size(), 1u);
    // The broadcast names the request table itself as its sender.
    EXPECT_EQ(bus.Senders[0], request.get());
}

// Three tables start their exchanges at once. The server handler counts how many run together, and
// the callbacks record completion order and thread.
TEST_F(RestTable, ExchangesNeverOverlapAndCompleteOnTheMainThread)
{
    std::atomic<int> inFlight{0}, maxInFlight{0};
    // Each answer echoes the path with its first five characters, "/api/", cut off. For example,
    // /api/Req2 yields a Name of "Req2", which identifies which exchange filled the table.
    fBackend.OnPrefix("GET", "/api/Req", [&](const TFakeRequest& req) {
        const int now = ++inFlight;
        int seen = maxInFlight.load();
        // compare_exchange_weak reloads seen when it fails. The loop ends once maxInFlight holds
        // at least now, so concurrent handlers cannot lose a higher count.
        while (now > seen && !maxInFlight.compare_exchange_weak(seen, now)) {}
        // The sleep keeps each request open for 150 ms, so any sending in parallel would show up
        // as a count above 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        --inFlight;
        return TFakeAnswer::Json(R"([{"Id":1,"Name":")" + req.Path.substr(5) + R"("}])");
    });
    std::vector<std::unique_ptr<TZKRestFDMemTable>> tables;
    std::vector<QString> completed;
    bool allOnMainThread = true;
    for (const char* name : {"Req1", "Req2", "Req3"}) {
        tables.push_back(MakeTable(name));
        auto* t = tables.back().get();
        // t is captured by value because the loop moves on. The tables vector keeps every table
        // alive until its callback has run.
        t->RestRequestExecuteAsync([&, t](const TServerResult& r) {
            allOnMainThread = allOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            EXPECT_FALSE(r.HasError());
            t->First();
            completed.push_back(t->FieldByName("Name").AsString());
        });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.size() == 3; }, 10000));
    // A maximum of 1 means each exchange was sent only after the previous one had finished.
    EXPECT_EQ(maxInFlight.load(), 1);
    EXPECT_EQ(completed, (std::vector<QString>{"Req1", "Req2", "Req3"}));
    EXPECT_TRUE(allOnMainThread);
}

// Default headers reach the server in the order they were set. The values of some are
// percent-encoded and others are sent as given.
TEST_F(RestTable, DefaultHeadersReachTheServerInOrder)
{
    fBackend.On("GET", "/api/LoginAccount", TFakeAnswer::Json("{}"));
    // Before the first login the token is empty, and the header still goes out.
    auto first = MakeTable("LoginAccount");
    ASSERT_TRUE(Run(*first).has_value());
    EXPECT_TRUE(fBackend.LastRequest().HasHeader("Authorization"));
    EXPECT_EQ(fBackend.LastRequest().Header("Authorization"), "");

    fClient.SetDefaultHeader("m", QStringLiteral("Théâtre Zuid"));
    fClient.SetDefaultHeader("pw", Utils::GarbleString("geheim & 100%", 5));
    fClient.SetDefaultHeader("Authorization", "Bearer abc.DEF-12_3");
    fClient.SetDefaultHeader("c", "nl-NL");
    fClient.SetDefaultHeader("Lan", "False");
    auto table = MakeTable("LoginAccount");
    // The header parameters follow the client's defaults in the sent order. The lookups below use
    // other letter cases, so ParameterByName matches names without regard to case.
    table->RestRequestParams().AddHeader("Username");
    table->RestRequestParams().AddHeader("UserPW");
    table->RestRequestParams().ParameterByName("USERNAME").Value = "kassa 1";
    table->RestRequestParams().ParameterByName("userpw").Value = "x";
    ASSERT_TRUE(Run(*table).has_value());

    const TFakeRequest req = fBackend.LastRequest();
    std::vector<std::string> ours;
    // Only the names under test are kept, in the order the server received them, so headers the
    // transport adds itself do not affect the comparison.
    for (const auto& name : req.HeaderNames())
        for (const char* n : {"m", "pw", "Authorization", "TilloraId", "AccountId", "c", "Lan", "Username", "UserPW"})
            if (name == n)
                ours.push_back(name);
    // TilloraId and AccountId are not set in this test. They still reach the server, in this
    // position and with the values checked below.
    const std::vector<std::string> expected = {"m", "pw", "Authorization", "TilloraId", "AccountId", "c", "Lan",
                                               "Username", "UserPW"};
    EXPECT_EQ(ours, expected);
    // Non-ASCII letters go out as percent-encoded UTF-8 bytes and a space as %20. Authorization,
    // in contrast, arrives exactly as set.
    EXPECT_EQ(req.Header("m"), "Th%C3%A9%C3%A2tre%20Zuid");
    EXPECT_EQ(req.Header("Authorization"), "Bearer abc.DEF-12_3");
    EXPECT_EQ(req.Header("TilloraId"), "18");
    EXPECT_EQ(req.Header("AccountId"), "1");
    EXPECT_EQ(req.Header("Username"), "kassa%201");
    // pw is garbled with key 5 and then percent-encoded. The test undoes both steps in reverse
    // order to recover the original text.
    const QString pw = QUrl::fromPercentEncoding(QByteArray::fromStdString(req.Header("pw")));
    EXPECT_EQ(Utils::UnGarbleString(pw, 5), "geheim & 100%");
    // These headers are sent although this test never sets them.
    EXPECT_EQ(req.Header("User-Agent"), "ZK-Tillora");
    EXPECT_EQ(req.Header("Accept"), "application/json");
}

// A raw header declared as an id list goes out unencoded when its value fits the form. Any other
// value fails the exchange with an error naming the header, and nothing is sent.
TEST_F(RestTable, RawHeadersOutsideTheirFormAreRefusedBeforeSending)
{
    fBackend.On("GET", "/api/ShowStatus", TFakeAnswer::Json("{}"));
    auto table = MakeTable("ShowStatus");
    // ids is a reference into the table's parameters, so changing its Value below changes what the
    // next Run sends.
    auto& ids = table->RestRequestParams().AddRawHeader("ForcedKenmerkIds", TRestRawFormat::rfIdList);

    ids.Value = "3,14,15";
    auto r = Run(*table);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->HasError());
    EXPECT_EQ(fBackend.LastRequest().Header("ForcedKenmerkIds"), "3,14,15");

    fBackend.ClearRequests();
    // The values are a CR LF pair that would begin a new header line, a semicolon and a space.
    // Each falls outside a comma-separated list of digits.
    for (const QString& bad : {QStringLiteral("3,4\r\nX-Evil: 1"), QStringLiteral("3;4"), QStringLiteral("3 4")}) {
        SCOPED_TRACE(bad.toStdString());
        ids.Value = bad;
        r = Run(*table);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->NotificationType(), TNotificationType::Error);
        EXPECT_TRUE(r->Message.contains("ForcedKenmerkIds"));
    }
    // The request log was cleared before the bad values, so a count of 0 shows that all three were
    // refused before any connection was made.
    EXPECT_EQ(fBackend.RequestCount(), 0u);
}

// A POST sends its body parameter as the request body, with the content type given to AddBody.
// Header parameters still go out alongside it.
TEST_F(RestTable, PostSendsTheJsonBodyWithItsType)
{
    fBackend.On("POST", "/api/CommitOrder", TFakeAnswer::Json(R"({"notification":4,"message":"","OrderId":12})"));
    auto table = MakeTable("CommitOrder");
    table->RestRequest()->Method = TRESTRequestMethod::rmPOST;
    table->RestRequestParams().AddHeader("orderId", "12");
    table->RestRequestParams().AddBody("includedOrderDetails", "application/json", R"([{"id":1},{"id":2}])");
    const auto r = Run(*table);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->NotificationType(), TNotificationType::Information);
    const TFakeRequest req = fBackend.LastRequest();
    EXPECT_EQ(req.Method, "POST");
    EXPECT_EQ(req.Body, R"([{"id":1},{"id":2}])");
    EXPECT_EQ(req.Header("Content-Type"), "application/json");
    EXPECT_EQ(req.Header("orderId"), "12");
}

// Once BeginShutdown is called, neither the running exchange nor the queued one completes. There
// is no callback and no broadcast, and the queued exchange is never sent.
TEST_F(RestTable, NothingCompletesOnceShutdownBegan)
{
    TFakeAnswer slow = TFakeAnswer::Json("[]");
    slow.Delay = std::chrono::milliseconds(300);
    fBackend.On("GET", "/api/Slow", slow);
    TBusRecorder bus;
    auto running = MakeTable("Slow");
    auto queued = MakeTable("Slow");
    bool called = false;
    running->RestRequestExecuteAsync([&](const TServerResult&) { called = true; });
    queued->RestRequestExecuteAsync([&](const TServerResult&) { called = true; });
    // This ensures the first exchange is on the wire, so the second is still waiting in the queue
    // when shutdown begins.
    ASSERT_TRUE(fBackend.WaitForRequests(1));
    TRestExchangeQueue::BeginShutdown();
    // 800 ms is well past the 300 ms delay, so a completion that was going to happen would have
    // happened by now.
    QTest::qWait(800);
    EXPECT_FALSE(called);
    EXPECT_TRUE(bus.Results.empty());
    EXPECT_EQ(fBackend.RequestCount(), 1u) << "the queued exchange was never sent";
    // This clears the shutdown, so the second half of the test has a working queue again.
    TRestExchangeQueue::ResetForTests();

    // A table destroyed while its exchange runs does not hold up the next one.
    auto doomed = MakeTable("Slow");
    doomed->RestRequestExecuteAsync([&](const TServerResult&) { called = true; });
    // The table is destroyed while its exchange is still under way. The next table's Run must
    // still complete, and called stays false because the destroyed table's callback never runs.
    doomed.reset();
    fBackend.On("GET", "/api/Next", TFakeAnswer::Json("[]"));
    auto next = MakeTable("Next");
    EXPECT_TRUE(Run(*next).has_value());
    EXPECT_FALSE(called);
}

// The fake server takes the request and closes the connection without answering. For both GET and
// POST, the request is not sent again, and the exchange ends in exactly one error callback.
TEST_F(RestTable, ADroppedConnectionReachesTheServerOnceAndEndsAsAnError)
{
    for (const auto method : {TRESTRequestMethod::rmGET, TRESTRequestMethod::rmPOST}) {
        const bool post = method == TRESTRequestMethod::rmPOST;
        SCOPED_TRACE(post ? "POST" : "GET");
        fBackend.ClearRequests();
        fBackend.On(post ? "POST" : "GET", "/api/CommitOrder", TFakeAnswer::Dropped());
        auto table = MakeTable("CommitOrder");
        table->RestRequest()->Method = method;
        if (post)
            table->RestRequestParams().AddBody("body", "application/json", R"({"orderId":12})");
        TBusRecorder bus;
        int callbacks = 0;
        std::optional<TServerResult> r;
        table->RestRequestExecuteAsync([&](const TServerResult& result) { ++callbacks; r = result; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.has_value(); }, 10000));
        // The 700 ms wait gives a resent copy time to reach the server before the count is
        // checked.
        QTest::qWait(700);   // room for any re-sent copy to arrive
        EXPECT_EQ(fBackend.RequestCount(), 1u) << "the exchange reached the server exactly once";
        EXPECT_EQ(callbacks, 1);
        EXPECT_TRUE(r->HasError());
        EXPECT_FALSE(r->Message.isEmpty());
        EXPECT_TRUE(StillHoldsOldRow(*table));
        EXPECT_EQ(bus.Results.size(), 1u);
        // No answer, no HTTP status: nothing that checks the status may take it for a success.
        EXPECT_EQ(r->StatusCode, 0);
        EXPECT_EQ(table->RestResponse().StatusCode, 0);
        // AnswerLost marks that the request reached the server but no answer came back, unlike a
        // refused connection.
        EXPECT_TRUE(table->RestResponse().AnswerLost) << "the server may have carried it out";
    }
}

// A refused connection reaches no server, so AnswerLost stays false while the status is 0, the
// same as for a dropped one.
TEST_F(RestTable, ARefusedConnectionHasNoStatusAndNoLostAnswer)
{
    fClient.BaseURL = ClosedBaseUrl();
    auto table = MakeTable("CommitOrder");
    const auto r = Run(*table);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->HasError());
    EXPECT_EQ(r->StatusCode, 0);
    EXPECT_FALSE(r->Message.isEmpty());
    EXPECT_EQ(table->RestResponse().StatusCode, 0);
    EXPECT_FALSE(table->RestResponse().AnswerLost) << "nothing reached the server";
}

// Neither a 302 nor a 307 is followed, for table requests or plain requests. The second server
// never receives a request.
TEST_F(RestTable, NoRedirectIsFollowedAndNothingGoesToTheOtherAddress)
{
    // The other address is another host name for the same machine: libcurl would hand it every header.
    TFakeBackend other;
    ASSERT_TRUE(other.Start());
    other.SetFallback(TFakeAnswer::Json("[]"));
    // Headers on the client's own parameters go out with every request. Following the redirect
    // would have sent these headers and the POST body to the other server.
    fClient.Params().AddHeader("m", "lid");
    fClient.Params().AddHeader("pw", "geheim");
    for (const int status : {302, 307}) {
        SCOPED_TRACE(status);
        TFakeAnswer moved = TFakeAnswer::Json("{}", status);
        // The Location header points at the second server, by the host name localhost and that
        // server's port.
        moved.Headers = {{"Location", QStringLiteral("https://localhost:%1/api/CommitOrder").arg(other.Port()).toStdString()}};
        fBackend.On("POST", "/api/CommitOrder", moved);
        fBackend.ClearRequests();
        auto table = MakeTable("CommitOrder");
        table->RestRequest()->Method = TRESTRequestMethod::rmPOST;
        table->RestRequestParams().AddBody("body", "application/json", R"({"orderId":12})");
        TBusRecorder bus;
        int callbacks = 0;
        std::optional<TServerResult> r;
        table->RestRequestExecuteAsync([&](const TServerResult& result) { ++callbacks; r = result; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.has_value(); }, 10000));
        // The extra 300 ms gives a late second callback or a follow-up request time to show.
        QTest::qWait(300);
        EXPECT_EQ(callbacks, 1);
        EXPECT_TRUE(r->HasError());
        EXPECT_EQ(r->Message, TCurlTransport::RedirectText());
        EXPECT_EQ(bus.Results.size(), 1u);
        EXPECT_TRUE(StillHoldsOldRow(*table));
        EXPECT_EQ(fBackend.RequestCount(), 1u);
        EXPECT_EQ(other.RequestCount(), 0u) << "the password and the body went on to the other host";
    }

    // A plain request (images, documents, the terminal) is held to the same rule.
    TZKRestRequest plain;
    plain.SetClient(&fClient);
    plain.Resource = "Document";
    TFakeAnswer moved = TFakeAnswer::Json("{}", 302);
    moved.Headers = {{"Location", QStringLiteral("https://localhost:%1/api/Document").arg(other.Port()).toStdString()}};
    fBackend.On("GET", "/api/Document", moved);
    std::optional<QString> error;
    // A plain request reports through a response and an error string. The string is empty on
    // success, as the following test relies on.
    plain.ExecuteAsync([&](const TRESTResponse&, const QString& e) { error = e; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return error.has_value(); }, 10000));
    EXPECT_EQ(*error, TCurlTransport::RedirectText());
    EXPECT_EQ(other.RequestCount(), 0u);
}

// With Redirects set to SameHostHttps, a redirect is followed only when it keeps the https scheme,
// the host name and the port. Changing any one of the three stops the exchange with the redirect
// error.
TEST_F(RestTable, ARequestThatMayFollowGoesOnlyToHttpsOnTheSameHost)
{
    TFakeBackend other;
    ASSERT_TRUE(other.Start());
    other.SetFallback(TFakeAnswer::Text("elders"));
    fBackend.On("GET", "/api/New", TFakeAnswer::Text("hier"));
    struct TCase
    {
        const char* Name;
        QString Location;
        bool Followed;
    };
    // Url gives an address with the fake back end's own host name. The "other host name" case
    // keeps the port but writes the host as localhost, so host names are compared as written
    // rather than by the machine they resolve to.
    const std::vector<TCase> cases = {
        {"same host, other path", fBackend.Url("/api/New"), true},
        {"other host name", QStringLiteral("https://localhost:%1/api/New").arg(fBackend.Port()), false},
        {"other port", QStringLiteral("https://127.0.0.1:%1/api/New").arg(other.Port()), false},
        {"plain http", QStringLiteral("http://127.0.0.1:%1/api/New").arg(fBackend.Port()), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeAnswer moved = TFakeAnswer::Text("", 302);
        moved.Headers = {{"Location", c.Location.toStdString()}};
        fBackend.On("GET", "/api/Old", moved);
        TZKRestRequest request;
        request.SetClient(&fClient);
        request.Resource = "Old";
        request.Redirects = TRedirects::SameHostHttps;
        fBackend.ClearRequests();
        std::optional<QString> error;
        QByteArray body;
        request.ExecuteAsync([&](const TRESTResponse& r, const QString& e) { body = r.RawBytes; error = e; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return error.has_value(); }, 10000));
        if (c.Followed) {
            EXPECT_TRUE(error->isEmpty()) << error->toStdString();
            EXPECT_EQ(body, "hier");
        } else {
            EXPECT_EQ(*error, TCurlTransport::RedirectText());
        }
        // A followed redirect produces two requests on the first server, for /api/Old and then
        // /api/New. One that is not followed produces only /api/Old.
        EXPECT_EQ(fBackend.RequestCount(), c.Followed ? 2u : 1u);
        EXPECT_EQ(other.RequestCount(), 0u);
    }
}

// The request's own 1500 ms read time-out takes precedence over the client's 30000 ms ones.
TEST_F(RestTable, ARequestsOwnShortReadTimeoutHoldsAndALateAnswerFillsNothing)
{
    TFakeAnswer late = TFakeAnswer::Json(R"([{"Id":1,"Name":"te laat"}])");
    late.Delay = std::chrono::milliseconds(5000);
    fBackend.On("GET", "/api/Slow", late);
    fClient.ConnectTimeout = 30000;
    fClient.ReadTimeout = 30000;
    auto table = MakeTable("Slow");
    table->RestRequest()->ReadTimeout = 1500;

    int callbacks = 0;
    std::optional<TServerResult> r;
    QElapsedTimer clock;
    clock.start();
    table->RestRequestExecuteAsync([&](const TServerResult& result) { ++callbacks; r = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.has_value(); }, 10000));
    const qint64 took = clock.elapsed();
    // The window from 1400 to 3000 ms allows for timer slack. It shows that the 1500 ms read
    // time-out fired rather than the 30 s client values or the 5 s delay.
    EXPECT_GE(took, 1400);
    EXPECT_LT(took, 3000) << "the read time-out of the request, not the connect time-out of the client";
    EXPECT_EQ(r->NotificationType(), TNotificationType::Error);
    EXPECT_EQ(r->Message, QStringLiteral("Time-out: de server heeft niet op tijd geantwoord."));

    // This waits until about 5600 ms after the start, past the 5000 ms delay, so the late answer
    // would have arrived. std::max keeps the wait from going negative.
    QTest::qWait(int(std::max<qint64>(0, 5600 - clock.elapsed())));
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(StillHoldsOldRow(*table)) << "the late answer fills nothing";
}

// The suffix goes out as one path segment with every special character encoded. A slash, "?" or
// "#" is escaped, and "%" itself becomes %25, so "%2e" arrives as "%252e" and is never read as a
// dot. A lone "." or ".." is encoded as %2E, so it is not treated as a relative path step.
TEST_F(RestTable, TheSuffixIsOneEncodedPathSegment)
{
    fBackend.OnPrefix("GET", "/api/", TFakeAnswer::Json("{}"));
    const std::pair<QString, std::string> cases[] = {
        {"../x", "/api/GetVisitor/..%2Fx"},
        {"a/b?c", "/api/GetVisitor/a%2Fb%3Fc"},
        {"%2e%2e", "/api/GetVisitor/%252e%252e"},
        {".", "/api/GetVisitor/%2E"},
        {"..", "/api/GetVisitor/%2E%2E"},
        {"a#b", "/api/GetVisitor/a%23b"},
    };
    for (const auto& [suffix, path] : cases) {
        SCOPED_TRACE(suffix.toStdString());
        fBackend.ClearRequests();
        auto table = MakeTable("GetVisitor");
        table->RestRequest()->ResourceSuffix = suffix;
        ASSERT_TRUE(Run(*table).has_value());
        ASSERT_EQ(fBackend.RequestCount(), 1u);
        EXPECT_EQ(fBackend.LastRequest().Path, path);
        // An empty query shows that an encoded "?" in the suffix did not start a query string.
        EXPECT_EQ(fBackend.LastRequest().Query, "");
    }
}

TEST_F(RestTable, AskForGzipAndDeflateInExactlyThoseWords)
{
    fBackend.On("GET", "/api/GetShows", TFakeAnswer::Json("[]"));
    auto table = MakeTable("GetShows");
    ASSERT_TRUE(Run(*table).has_value());
    EXPECT_EQ(fBackend.LastRequest().Header("Accept-Encoding"), "gzip, deflate");
}

// PeerVerifyName sets both the name the certificate is checked against and the name used in the
// Host header. A name the certificate does not cover fails the exchange before any request reaches
// the server.
TEST_F(RestTable, TheCertificateIsCheckedAgainstThePeerVerifyName)
{
    fBackend.On("GET", "/api/Ping", TFakeAnswer::Json("[]"));
    struct Case { const char* name; bool ok; };
    for (const Case c : {Case{"zelkora.test", true}, Case{"elders.test", false}}) {
        SCOPED_TRACE(c.name);
        fBackend.ClearRequests();
        fClient.PeerVerifyName = QString::fromLatin1(c.name);
        auto table = MakeTable("Ping");
        const auto r = Run(*table);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->HasError(), !c.ok);
        EXPECT_EQ(fBackend.RequestCount(), c.ok ? 1u : 0u);
        if (c.ok)
            EXPECT_EQ(fBackend.LastRequest().Header("Host"), std::string(c.name) + ":" + std::to_string(fBackend.Port()));
    }
}

// Plain requests share the table requests' queue. Sending the same plain request twice queues both
// copies without aborting the first, and each copy carries the body that was set when it was sent.
TEST_F(RestTable, PlainRequestsShareTheQueueAndNeverAbortEachOther)
{
    std::atomic<int> inFlight{0}, maxInFlight{0};
    fBackend.OnPrefix("POST", "/api/SendMail", [&](const TFakeRequest&) {
        const int now = ++inFlight;
        // The highest concurrency seen by the handler. A value above 1 would mean two mail posts
        // overlapped.
        maxInFlight = std::max(maxInFlight.load(), now);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        --inFlight;
        return TFakeAnswer::Json("{}");
    });
    TFakeAnswer slow = TFakeAnswer::Json("[]");
    slow.Delay = std::chrono::milliseconds(300);
    fBackend.On("GET", "/api/Slow", slow);

    auto table = MakeTable("Slow");
    bool tableDone = false;
    table->RestRequestExecuteAsync([&](const TServerResult& r) { EXPECT_FALSE(r.HasError()); tableDone = true; });

    TZKRestRequest mail;
    mail.SetClient(&fClient);
    mail.Method = TRESTRequestMethod::rmPOST;
    mail.Resource = "SendMail";
    // body is a reference to the request's parameter. Its Value is changed between the two
    // ExecuteAsync calls.
    auto& body = mail.Params().AddBody("body");
    std::vector<QString> answered;
    body.Value = R"({"text":"eerste"})";
    mail.ExecuteAsync([&](const TRESTResponse& resp, const QString& error) {
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        answered.push_back(QString::number(resp.StatusCode));
    });
    body.Value = R"({"text":"tweede"})";
    mail.ExecuteAsync([&](const TRESTResponse& resp, const QString& error) {
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        answered.push_back(QString::number(resp.StatusCode));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.size() == 2 && tableDone; }, 10000));
    EXPECT_EQ(answered, (std::vector<QString>{"200", "200"}));
    const auto requests = fBackend.Requests();
    // The server receives three requests: the table's request first, then both mail posts in the
    // order they were sent, each with the body it had when it was sent.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Path, "/api/Slow");
    EXPECT_EQ(requests[1].Body, R"({"text":"eerste"})");
    EXPECT_EQ(requests[2].Body, R"({"text":"tweede"})");
    EXPECT_EQ(maxInFlight.load(), 1);
}

// For a log subscriber and for a result subscriber that both throw, the callback still runs
// exactly once, the controls are enabled again and the table is filled.
TEST_F(RestTable, ASubscriberThatThrowsStopsNeitherControlsNorCallback)
{
    fBackend.On("GET", "/api/GetShows", TFakeAnswer::Json(R"([{"Id":1,"Name":"a"}])"));
    for (const bool onLog : {true, false}) {
        SCOPED_TRACE(onLog ? "log subscriber" : "result subscriber");
        const int id = onLog ? TMsg::Subscribe<TRestLog>([](TRestLog) { throw std::runtime_error("stuk"); })
                             : TMsg::Subscribe<TServerResult>([](TServerResult) { throw std::runtime_error("stuk"); });
        auto table = MakeTable("GetShows");
        int callbacks = 0;
        table->RestRequestExecuteAsync([&](const TServerResult&) { ++callbacks; }, true);
        // The first wait gives the exchange time to start. The extra 100 ms after the callback
        // lets a second callback show before the count is checked.
        QTest::qWait(50);
        EXPECT_TRUE(QTest::qWaitFor([&] { return callbacks > 0; }, 5000));
        QTest::qWait(100);
        // The subscriber is removed before the assertions, so the throwing handler cannot affect
        // later iterations or tests.
        if (onLog)
            TMsg::UnSubscribe<TRestLog>(id);
        else
            TMsg::UnSubscribe<TServerResult>(id);
        EXPECT_EQ(callbacks, 1);
        EXPECT_FALSE(table->ControlsDisabled());
        EXPECT_EQ(table->RecordCount(), 1);
    }
}

// An AutoUpdate adapter refills only when the answer contains its element. The request's own
// table, by contrast, becomes empty when its root is missing.
TEST_F(RestTable, AnAutomaticAdapterRefillsOnlyFromAnAnswerCarryingItsElement)
{
    auto request = MakeTable("DiscardOrderItems");
    request->RestResponseDataSetAdapter()->RootElement = "order";
    MemTable lines;
    lines.AddField("Id", TFieldKind::Integer);
    lines.Open();
    lines.AppendRecord({{"Id", 7}});
    TZKRESTResponseDataSetAdapter automatic;
    automatic.SetDataset(&lines);
    // The second answer spells this element "OrderDetails" and still refills the lines, so the
    // element name is matched without regard to case.
    automatic.RootElement = "orderDetails";
    automatic.AutoUpdate = true;
    automatic.SetZKRestFDMemTable(request.get());

    fBackend.On("GET", "/api/DiscardOrderItems", TFakeAnswer::Json(R"({"order":[{"Id":1}]})"));
    ASSERT_TRUE(Run(*request).has_value());
    EXPECT_EQ(lines.RecordCount(), 1);
    lines.First();
    EXPECT_EQ(lines.FieldByName("Id").AsInteger(), 7) << "an answer without the element leaves the lines";

    fBackend.On("GET", "/api/DiscardOrderItems", TFakeAnswer::Json(R"({"OrderDetails":[{"Id":1},{"Id":2}]})"));
    ASSERT_TRUE(Run(*request).has_value());
    EXPECT_EQ(lines.RecordCount(), 2) << "an answer with the element replaces them";
    // The second answer has no "order" element, so the request table ends up open but with no
    // rows, instead of keeping the old ones.
    EXPECT_EQ(request->RecordCount(), 0) << "the request's own table: a missing root gives an empty table";
    EXPECT_TRUE(request->Active());
}

// A login answer that breaks off is logged on exactly one unreadable line and is not mailed. No
// log line contains the start of any of the three sensitive values.
TEST_F(RestTable, ErrorLinesCarryTheReplyWithoutItsSecrets)
{
    const std::string reply =
        R"({"notification":4,"memberId":3,"Token":"eyJhbGciOi.S3cr3tT0k","Password":"Zomer2024!","PrePittedPassWord":"pP-77x-Qa"})";
    // The three cut points are: one byte before the end, which leaves the JSON unclosed; inside
    // the password value; and inside the token value. Each cut makes the answer unreadable at a
    // different place.
    for (const std::size_t cut : {reply.size() - 1, reply.find("Zomer") + 3, reply.find("S3cr3t") + 2}) {
        SCOPED_TRACE(cut);
        fBackend.On("GET", "/api/Loginmember", TFakeAnswer::Json(reply.substr(0, cut)));
        auto table = MakeTable("Loginmember");
        TBusRecorder bus;
        ASSERT_TRUE(Run(*table).has_value());
        // An answer the back end sent is no program fault: one line says it could not be read, none is mailed.
        const auto errors = std::count_if(bus.Logs.begin(), bus.Logs.end(), [](const TRestLog& l) { return l.IsError; });
        EXPECT_EQ(errors, 0);
        EXPECT_EQ(std::count_if(bus.Logs.begin(), bus.Logs.end(), [](const TRestLog& l) { return l.Unreadable; }), 1);
        // Only the first four characters of each value are searched for, so even a fragment of a
        // value left in a log line would fail the test.
        for (const auto& log : bus.Logs)
            for (const char* secret : {"S3cr", "Zome", "pP-7"})
                EXPECT_FALSE(log.LogLine.contains(QLatin1String(secret))) << log.LogLine.toStdString();
    }
}

// A server restarted on the same port between two exchanges causes no failure. The second exchange
// succeeds, and the restarted server sees it exactly once.
TEST_F(RestTable, AServerThatClosedBetweenExchangesCausesNoFailure)
{
    fBackend.On("GET", "/api/GetShows", TFakeAnswer::Json("[]"));
    auto table = MakeTable("GetShows");
    ASSERT_FALSE(Run(*table)->HasError());
    // The server goes away and comes back on the same port: every earlier connection is gone.
    const int port = fBackend.Port();
    // Stopping and restarting on the same port closes every connection from the first exchange,
    // while the second exchange still aims at the same address.
    fBackend.Stop();
    ASSERT_TRUE(fBackend.Start(port));
    fBackend.On("GET", "/api/GetShows", TFakeAnswer::Json("[]"));
    fBackend.ClearRequests();
    const auto r = Run(*table);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->HasError()) << r->Message.toStdString();
    EXPECT_EQ(fBackend.RequestCount(), 1u);
}

// A small compressed answer can unpack to gigabytes: what is taken is bounded after decompression,
// and an answer past the bound is a clear error, with the table untouched.
TEST_F(RestTable, AnAnswerThatUnpacksPastItsBoundIsAnErrorAndFillsNothing)
{
    // This builds a JSON empty array of exactly size bytes: "[", then size minus 2 spaces, then
    // "]". For example, 4096 gives "[" plus 4094 spaces plus "]". Whitespace compresses very well
    // under gzip, and an accepted answer fills no rows.
    const auto padded = [](qint64 size) {
        std::string body = "[";
        body.append(size_t(size - 2), ' ');
        return body + "]";
    };
    // Twice the default bound, sent gzipped, arrives small on the wire but unpacks past the bound.
    TFakeAnswer bomb = TFakeAnswer::Json(padded(2 * TCurlRequest::kDefaultMaxBodyBytes));
    bomb.Gzip = true;
    TFakeAnswer atBound = TFakeAnswer::Json(padded(4096));
    atBound.Gzip = true;
    TFakeAnswer pastBound = TFakeAnswer::Json(padded(4097));
    pastBound.Gzip = true;
    struct Case
    {
        const char* name;
        // This is a reference to the answers above. They outlive cases because both live in the
        // same test body.
        const TFakeAnswer& answer;
        qint64 maxBytes;       // 0: the transport's own bound
        bool refused;
    };
    const Case cases[] = {
        {"gzip bomb against the default bound", bomb, 0, true},
        {"exactly at a request's own bound", atBound, 4096, false},
        {"one byte past a request's own bound", pastBound, 4096, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fBackend.On("GET", "/api/Big", c.answer);
        auto table = MakeTable("Big");
        table->RestRequest()->MaxAnswerBytes = c.maxBytes;
        TBusRecorder bus;
        // The wait is raised to 60 s because a large answer may take long to unpack before it is
        // refused.
        const auto r = Run(*table, 60000);
        ASSERT_TRUE(r.has_value());
        // An answer of exactly 4096 bytes against a bound of 4096 is accepted, so the bound
        // includes its own size. The empty array it holds leaves zero rows.
        if (!c.refused) {
            EXPECT_FALSE(r->HasError());
            EXPECT_EQ(table->RecordCount(), 0);
            continue;
        }
        // A MaxAnswerBytes of 0 means the transport's default bound applies.
        const qint64 bound = c.maxBytes > 0 ? c.maxBytes : TCurlRequest::kDefaultMaxBodyBytes;
        EXPECT_TRUE(r->HasError());
        EXPECT_EQ(r->Message, TCurlTransport::TooLargeText(bound));
        EXPECT_TRUE(StillHoldsOldRow(*table));
        // Even when the answer is refused, what was kept of it never grows past the bound.
        EXPECT_LE(table->RestResponse().RawBytes.size(), bound);
        // An answer not taken is no program fault: logged, not mailed.
        EXPECT_EQ(std::count_if(bus.Logs.begin(), bus.Logs.end(), [](const TRestLog& l) { return l.IsError; }), 0);
        EXPECT_EQ(std::count_if(bus.Logs.begin(), bus.Logs.end(), [](const TRestLog& l) { return l.NoAnswer; }), 1);
    }
    // The test pins the exact message for the default bound, which states 64 MB.
    EXPECT_EQ(TCurlTransport::TooLargeText(TCurlRequest::kDefaultMaxBodyBytes),
              QStringLiteral("Het antwoord van de server is te groot (meer dan 64 MB) en is niet gelezen."));
}
