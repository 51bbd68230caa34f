// The fakes other tests rely on: what the fake back end records and answers, the raw TCP
// printer and the fake print queue command.
#include "core/TlsTrust.h"
#include "tests/fakes/DemoScanning.h"
#include "tests/fakes/DemoVenue.h"
#include "tests/fakes/DemoVenueState.h"
#include "tests/fakes/FakeBackend.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <map>
#include <set>

namespace {

// Send reports what the reply ended with. Status stays 0 when no HTTP status arrived, e.g. on a
// dropped connection. ContentEncoding is the raw header as received.
struct TReplyOutcome {
    QNetworkReply::NetworkError Error = QNetworkReply::NoError;
    int Status = 0;
    QByteArray Body;
    QByteArray ContentEncoding;
};

// Each test gets its own started TFakeBackend and QNetworkAccessManager. The fake back end's CA
// file is registered with TTlsTrust once for the suite, before the first test sends anything.
class FakeBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile())); }
    // Start is asserted in SetUp, so a back end that fails to start aborts the test before any
    // request is sent.
    void SetUp() override { ASSERT_TRUE(fBackend.Start()); }

    TReplyOutcome Send(QNetworkRequest request, const QByteArray& verb = "GET", const QByteArray& body = {},
                       int timeoutMs = 10000)
    {
        // The transfer timeout makes the reply give up once no data arrives for timeoutMs; the
        // delay test relies on this with 300 ms. The 15000 ms wait below is only an outer bound.
        request.setTransferTimeout(timeoutMs);
        QNetworkReply* reply = fNam.sendCustomRequest(request, verb, body);
        // The spy is attached before the event loop gets a chance to run, so the finished signal
        // cannot be missed. The isFinished check covers a reply that has already finished.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(15000);
        TReplyOutcome out;
        out.Error = reply->error();
        out.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The reply is read only if it is still open; after some errors it is closed, and the body
        // is then left empty.
        if (reply->isOpen())
            out.Body = reply->readAll();
        out.ContentEncoding = reply->rawHeader("Content-Encoding");
        // The reply is deleted before returning, so callers get plain values and own nothing.
        delete reply;
        return out;
    }

    // Request builds the URL from the back end's own Url(path), so tests never hard-code a host or
    // port.
    QNetworkRequest Request(const QString& path) const { return QNetworkRequest(QUrl(fBackend.Url(path))); }

    TFakeBackend fBackend;
    QNetworkAccessManager fNam;
};

} // namespace

TEST_F(FakeBackendTest, RecordsHeadersInArrivalOrderWithPathQueryAndBody)
{
    fBackend.On("POST", "/api/Loginmember", TFakeAnswer::Json(R"({"ok":true})"));
    QNetworkRequest request(QUrl::fromEncoded(fBackend.Url("/api/Loginmember?a=1&b=%2F").toLatin1()));
    // Deliberately not in alphabetical order: the recorder must not sort.
    const QList<QByteArray> names = {"m", "pw", "Zeta", "Authorization", "TilloraId", "AccountId", "c", "Lan"};
    for (const QByteArray& name : names)
        request.setRawHeader(name, "v-" + name);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // The body contains a non-ASCII character, so the byte-for-byte comparison of Body shows the
    // recorder keeps the UTF-8 bytes as sent.
    const TReplyOutcome out = Send(request, "POST", R"({"x":"é"})");
    ASSERT_EQ(out.Error, QNetworkReply::NoError);
    ASSERT_EQ(fBackend.RequestCount(), 1u);

    const TFakeRequest r = fBackend.LastRequest();
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Path, "/api/Loginmember");
    EXPECT_EQ(r.Query, "a=1&b=%2F");
    EXPECT_EQ(r.Body, R"({"x":"é"})");
    std::vector<std::string> ours;
    // The recorded headers also include ones Qt adds itself, such as host. This filter keeps only
    // the test's own names, in recorded order, and checks each value on the way. Comparing the
    // list with names then proves arrival order was kept.
    for (const auto& [name, value] : r.Headers) {
        for (const QByteArray& n : names)
            if (name == n.toStdString()) {
                ours.push_back(name);
                EXPECT_EQ(value, "v-" + name);
            }
    }
    std::vector<std::string> expected;
    for (const QByteArray& n : names)
        expected.push_back(n.toStdString());
    EXPECT_EQ(ours, expected);
    // Header and HasHeader look names up without regard to case: "TILLORAID" finds TilloraId, and
    // "host" finds the header Qt added.
    EXPECT_EQ(r.Header("TILLORAID"), "v-TilloraId");
    EXPECT_TRUE(r.HasHeader("host"));
    EXPECT_FALSE(r.HasHeader("UserPW"));
}

TEST_F(FakeBackendTest, AnswersAsRouted)
{
    // The empty method makes the prefix route match any method. That is why a DELETE of an exactly
    // routed GET path still gets "prefix".
    fBackend.OnPrefix("", "/api/", TFakeAnswer::Text("prefix"));
    fBackend.On("GET", "/api/shows", TFakeAnswer::Json("[1]"));
    fBackend.On("GET", "/api/shows", TFakeAnswer::Json("[2]"));           // the later route wins
    // A handler route builds its answer from the request, here echoing r.Path with status 201.
    // Gzip asks the fake to send it compressed.
    fBackend.On("GET", "/api/zipped", [](const TFakeRequest& r) {
        TFakeAnswer a = TFakeAnswer::Json(R"({"path":")" + r.Path + R"("})", 201);
        a.Gzip = true;
        return a;
    });
    // No Gzip is set on this route, so the 2000-byte body must arrive as is, with no
    // Content-Encoding header.
    fBackend.On("POST", "/api/plain", TFakeAnswer::Json(std::string(2000, 'a')));

    struct Case { const char* name; QString path; QByteArray verb; int status; QByteArray body; QByteArray encoding; };
    const Case cases[] = {
        {"exact route, last wins", "/api/shows", "GET", 200, "[2]", ""},
        {"other method falls to prefix", "/api/shows", "DELETE", 200, "prefix", ""},
        {"prefix", "/api/anything/else", "PUT", 200, "prefix", ""},
        {"gzip answer", "/api/zipped", "GET", 201, R"({"path":"/api/zipped"})", "gzip"},
        {"large answer stays uncompressed", "/api/plain", "POST", 200, QByteArray(2000, 'a'), ""},
        {"unrouted", "/other", "GET", 404, "{}", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the gzip route the expected body is the plain JSON while Content-Encoding still
        // reads gzip, so the comparison relies on the client side inflating the answer.
        const TReplyOutcome out = Send(Request(c.path), c.verb);
        EXPECT_EQ(out.Status, c.status);
        EXPECT_EQ(out.Body, c.body);
        EXPECT_EQ(out.ContentEncoding, c.encoding);
    }
}

TEST_F(FakeBackendTest, DropsAndDelaysAnswers)
{
    // Dropped closes the connection without answering. The client then reports
    // RemoteHostClosedError with no HTTP status.
    fBackend.On("GET", "/drop", TFakeAnswer::Dropped());
    TFakeAnswer slow = TFakeAnswer::Json("{}");
    slow.Delay = std::chrono::milliseconds(3000);
    fBackend.On("GET", "/slow", slow);

    const TReplyOutcome dropped = Send(Request("/drop"));
    EXPECT_EQ(dropped.Error, QNetworkReply::RemoteHostClosedError);
    EXPECT_EQ(dropped.Status, 0);

    const auto started = std::chrono::steady_clock::now();
    // A 300 ms transfer timeout meets a 3000 ms delay. Finishing in under 2500 ms shows the reply
    // gave up rather than waiting the delay out.
    const TReplyOutcome late = Send(Request("/slow"), "GET", {}, 300);
    EXPECT_NE(late.Error, QNetworkReply::NoError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));

    // Stop() does not wait out a pending delay.
    fBackend.ClearRequests();
    QNetworkReply* pending = fNam.get(Request("/slow"));
    // Stop is timed only once the server has recorded the request, so it is known to be holding a
    // pending delayed answer.
    ASSERT_TRUE(fBackend.WaitForRequests(1));
    const auto stopping = std::chrono::steady_clock::now();
    fBackend.Stop();
    // Stop must return in under 2000 ms although the pending answer's 3000 ms delay has not run
    // out.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::milliseconds(2000));
    QSignalSpy finished(pending, &QNetworkReply::finished);
    if (!pending->isFinished())
        finished.wait(5000);
    // The pending reply still ends, with an error, once the server is gone; the spy above waits up
    // to 5000 ms for it.
    EXPECT_NE(pending->error(), QNetworkReply::NoError);
    delete pending;
}

TEST(FakeTcpPrinter, KeepsTheBytesOfEachConnection)
{
    TFakeTcpPrinter printer;
    ASSERT_TRUE(printer.Start());
    // Explicit lengths (20 and 9) keep the embedded form-feed and zero bytes. The split literal
    // stops the hex escape before "binary" from swallowing the letter b.
    const QByteArray jobs[] = {QByteArray("<RC10,10><F3>Zaal 1\x0c", 20), QByteArray("\x00\x01\xff" "binary", 9)};
    for (const QByteArray& job : jobs) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(printer.Port()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(job);
        ASSERT_TRUE(socket.waitForBytesWritten(5000));
        // Each socket disconnects and is destroyed at the end of its iteration. The printer
        // therefore sees two separate connections, one per job.
        socket.disconnectFromHost();
    }
    // WaitForClosed(2) waits until both connections have closed. Connections then holds one string
    // per connection, in arrival order.
    ASSERT_TRUE(printer.WaitForClosed(2));
    const auto got = printer.Connections();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], jobs[0].toStdString());
    EXPECT_EQ(got[1], jobs[1].toStdString());
}

TEST(FakeLp, RecordsArgumentsAndJobAndExitsAsTold)
{
    // While it lives, TFakeLp makes the "lp" started through QProcess below reach the fake. The
    // fake records each run's arguments and job and answers with the exit code it was given.
    TFakeLp lp;
    QTemporaryDir dir;
    const QString file = dir.filePath("job.txt");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<p>ticket one\n");
    }
    QProcess ok;
    // The job is named as a file argument, so the fake's recorded Content is the file's text.
    ok.start("lp", {"-d", "BOCA printer", "-o", "raw", file});
    ASSERT_TRUE(ok.waitForFinished(5000));
    EXPECT_EQ(ok.exitCode(), 0);
    // A successful run prints a request id, numbered from fake-1 for the first job.
    EXPECT_TRUE(ok.readAllStandardOutput().startsWith("request id is fake-1"));

    // SetExitCode applies to later runs: the second run exits with 3.
    lp.SetExitCode(3);
    QProcess refused;
    refused.start("lp", {"-d", "gone"});
    // With no file argument the job comes from stdin. closeWriteChannel sends end of input,
    // without which the fake would not finish reading.
    refused.write("from stdin");
    refused.closeWriteChannel();
    ASSERT_TRUE(refused.waitForFinished(5000));
    EXPECT_EQ(refused.exitCode(), 3);

    const auto jobs = lp.Jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].Args, (std::vector<std::string>{"-d", "BOCA printer", "-o", "raw", file.toStdString()}));
    EXPECT_EQ(jobs[0].Content, "<p>ticket one\n");
    EXPECT_EQ(jobs[1].Args, (std::vector<std::string>{"-d", "gone"}));
    EXPECT_EQ(jobs[1].Content, "from stdin");
}

// The demo venue that the run script starts: the login, preload and a sale answer in the shapes
// the client reads.
TEST_F(FakeBackendTest, DemoVenueSellsATicketFromLoginToCommit)
{
    // A single client run is walked through in order: a wrong and a right member login, a desk
    // login, preload, the day's shows, a show's status, adding items, committing, and a second
    // commit.
    InstallDemoVenue(fBackend);
    auto call = [this](const QString& path, const QList<std::pair<QByteArray, QByteArray>>& headers,
                       const QByteArray& verb = "GET", const QByteArray& body = {}) {
        QNetworkRequest request = Request(path);
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const TReplyOutcome out = Send(request, verb, body);
        return std::make_pair(out.Status, QJsonDocument::fromJson(out.Body).object());
    };

    auto [badStatus, bad] = call("/Loginmember", {{"m", "onbekend"}, {"pw", "xxxxxgeheimxxxxx"}});
    EXPECT_EQ(badStatus, 401);
    // A failed member login answers 401 with notification 5, a value the outcome rules above read
    // as a refusal.
    EXPECT_EQ(bad["notification"].toInt(), 5);

    auto [memberStatus, member] = call("/Loginmember", {{"m", "Demo"}, {"pw", "xxxxxgeheimxxxxx"}});
    ASSERT_EQ(memberStatus, 200);
    // The bearer token comes from clientMemberEnt.Token. "Bearer " is 7 characters, so a size
    // above 20 needs a token of more than 13.
    const QByteArray bearer = "Bearer " + member["clientMemberEnt"].toObject()["Token"].toString().toLatin1();
    ASSERT_GT(bearer.size(), 20);
    EXPECT_EQ(member["tilloras"].toArray().size(), 2);

    // This desk login has no Authorization header and a differently cased user name; the fake
    // answers 401.
    EXPECT_EQ(call("/LoginAccount", {{"Username", "kassa"}, {"UserPW", "xxxxxgeheimxxxxx"}, {"TilloraId", "1"}}).first, 401);
    auto [accountStatus, account] = call("/LoginAccount", {{"Authorization", bearer}, {"Username", "Kassa"}, {"UserPW", "xxxxxgeheimxxxxx"}, {"TilloraId", "1"}});
    ASSERT_EQ(accountStatus, 200);
    EXPECT_EQ(account["account"].toObject()["roles"].toArray().first().toObject()["Rol"].toString(), "Sale");

    const QJsonObject context = call("/PreLoad", {{"Authorization", bearer}}).second["context"].toObject();
    for (const char* root : {"barcodePreChars", "tilloraProducts", "genres", "locations", "paymentTypes", "visitorCharacteristic",
                             "series", "timeSlots", "genders", "capacityGroups", "passProducts", "externalPinTerminals"})
        EXPECT_TRUE(context[root].isArray()) << root;

    const QDate today = QDate::currentDate();
    // The window runs from 03:00 UTC today to 03:00 UTC tomorrow, written with a Z suffix.
    const QByteArray from = today.toString("yyyy-MM-dd").toLatin1() + "T03:00:00.000Z";
    const QByteArray to = today.addDays(1).toString("yyyy-MM-dd").toLatin1() + "T03:00:00.000Z";
    const QJsonArray shows = call("/shows", {{"Authorization", bearer}, {"FromDateTime", from}, {"ToDateTime", to}, {"SerieId", "0"}}).second["shows"].toArray();
    ASSERT_FALSE(shows.isEmpty());
    int showId = 0;
    // Only a show with capacity of at least 2 is taken, because the order below adds Count 2. The
    // showId == 0 guard keeps the first such show.
    for (const QJsonValue& show : shows)
        if (show.toObject()["capacity"].toInt() >= 2 && showId == 0)
            showId = show.toObject()["id"].toInt();
    ASSERT_GT(showId, 0);
    const QJsonObject status = call("/ShowStatus", {{"Authorization", bearer}, {"ShowId", QByteArray::number(showId)}}).second;
    ASSERT_FALSE(status["ticketTypes"].toArray().isEmpty());
    const QJsonObject type = status["ticketTypes"].toArray().first().toObject();

    // OrderId 0 asks for a new order. The new id is read back from the first line in orderDetails.
    const QJsonObject item{{"OrderId", 0}, {"Count", 2}, {"TicketTypeId", type["TicketTypeId"]}, {"RankId", type["RankId"]}, {"ShowId", showId}};
    auto [addStatus, added] = call("/AddOrderItem", {{"Authorization", bearer}, {"TilloraMode", "VerkopenNormaal"}}, "POST",
                                   QJsonDocument(item).toJson(QJsonDocument::Compact));
    ASSERT_EQ(addStatus, 200);
    const int orderId = added["orderDetails"].toArray().first().toObject()["OrderId"].toInt();
    ASSERT_GT(orderId, 0);

    auto [commitStatus, committed] = call("/CommitOrder", {{"Authorization", bearer}, {"orderId", QByteArray::number(orderId)}}, "POST", "[]");
    ASSERT_EQ(commitStatus, 200);
    EXPECT_EQ(committed["OrderId"].toInt(), orderId);
    // ClientPrintLineA holds one "<p>" per printed ticket: 2 for the Count of 2.
    EXPECT_EQ(committed["ClientPrintLineA"].toString().count("<p>"), 2);
    // Committing the same order a second time is answered with 409.
    EXPECT_EQ(call("/CommitOrder", {{"Authorization", bearer}, {"orderId", QByteArray::number(orderId)}}, "POST", "[]").first, 409);
}

// ---------------------------------------------------------------- the demo venue as a back end answers

namespace {

// Talks to the demo venue as the client does: a member login, then a user at a desk.
class DemoVenueTest : public FakeBackendTest {
protected:
    // The base SetUp starts the back end first; the demo is installed on it afterwards. fBearer is
    // still empty during the member login, so Call sends that login without Authorization.
    void SetUp() override
    {
        FakeBackendTest::SetUp();
        InstallDemoVenue(fBackend);
        const auto [status, member] = Call("/Loginmember", {{"m", "Demo"}, {"pw", "xxxxxgeheimxxxxx"}});
        ASSERT_EQ(status, 200);
        fMember = member["clientMemberEnt"].toObject();
        fBearer = "Bearer " + fMember["Token"].toString().toLatin1();
    }

    // headers is taken by value, so the Authorization header can be prepended without changing the
    // caller's list. It goes first only once a bearer is known.
    std::pair<int, QJsonObject> Call(const QString& path, QList<std::pair<QByteArray, QByteArray>> headers,
                                     const QByteArray& verb = "GET", const QByteArray& body = {})
    {
        QNetworkRequest request = Request(path);
        if (!fBearer.isEmpty())
            headers.prepend({"Authorization", fBearer});
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const TReplyOutcome out = Send(request, verb, body);
        return {out.Status, QJsonDocument::fromJson(out.Body).object()};
    }

    // The user's roles, logged in at the desk.
    QStringList LogIn(const QByteArray& user, int desk = 1)
    {
        // Every demo user logs in with the same password. The desk goes in TilloraId. EXPECT
        // rather than ASSERT lets a failed login return an empty role list.
        const auto [status, answer] = Call("/LoginAccount", {{"Username", user}, {"UserPW", "xxxxxgeheimxxxxx"},
                                                             {"TilloraId", QByteArray::number(desk)}});
        EXPECT_EQ(status, 200);
        QStringList roles;
        for (const QJsonValue& role : answer["account"].toObject()["roles"].toArray())
            roles << role.toObject()["Rol"].toString();
        return roles;
    }

    // The id of the first show with this title from today on.
    int ShowNamed(const QString& title)
    {
        const QDate today = QDate::currentDate();
        // The search covers today's 00:00 to eight days on. The first show whose title matches
        // exactly is returned, or 0 when none does, which callers assert against.
        const auto [status, answer] = Call("/shows", {{"FromDateTime", today.toString("yyyy-MM-dd").toLatin1() + "T00:00:00"},
                                                      {"ToDateTime", today.addDays(8).toString("yyyy-MM-dd").toLatin1() + "T00:00:00"},
                                                      {"SerieId", "0"}});
        for (const QJsonValue& show : answer["shows"].toArray())
            if (show.toObject()["title"].toString() == title)
                return show.toObject()["id"].toInt();
        return 0;
    }

    // A new order holding one ticket of each type in the rank; its id.
    int Order(int showId, const QList<int>& types, int rankId = 1)
    {
        // The first item is sent with OrderId 0, which creates the order. Each later item goes to
        // the id the previous answer returned, so all types end up in one order.
        int orderId = 0;
        for (const int type : types) {
            const QJsonObject item{{"OrderId", orderId}, {"Count", 1}, {"TicketTypeId", type}, {"RankId", rankId}, {"ShowId", showId}};
            const auto [status, added] = Call("/AddOrderItem", {{"TilloraMode", "VerkopenNormaal"}}, "POST",
                                              QJsonDocument(item).toJson(QJsonDocument::Compact));
            EXPECT_EQ(status, 200) << added["message"].toString().toStdString();
            orderId = added["orderDetails"].toArray().first().toObject()["OrderId"].toInt();
        }
        return orderId;
    }

    std::pair<int, QJsonObject> Commit(int orderId, const QByteArray& payments, int desk = 1, const QByteArray& lines = "[]")
    {
        // The payments travel percent-encoded in the orderPayments header. The body holds the
        // order lines, "[]" by default, which the rebook test replaces.
        return Call("/CommitOrder", {{"orderId", QByteArray::number(orderId)}, {"TilloraId", QByteArray::number(desk)},
                                     {"orderPayments", QUrl::toPercentEncoding(payments)}},
                    "POST", lines);
    }
    QJsonArray Lines(int orderId)
    {
        return Call("/GetOrderDetails", {{"orderId", QByteArray::number(orderId)}}).second["orderDetails"].toArray();
    }

    // The show the demo's pick-up lists hang on: that of reservation 4912's tickets.
    int PickUpShow() { return Lines(4912).first().toObject()["ShowId"].toInt(); }

    // The lines of the show's pick-up list, by order status.
    std::map<int, int> PickUp(int showId)
    {
        std::map<int, int> byStatus;
        // Lines without an order (OrderId 0) are skipped. The map counts lines per orderStatus;
        // the tests read 2 as reservation, 4 as waiting list and 1 as collected.
        for (const QJsonValue& line : Call("/GetOrderDetailsForShow", {{"showId", QByteArray::number(showId)}}).second["orderDetails"].toArray())
            if (line.toObject()["OrderId"].toInt() != 0)
                ++byStatus[line.toObject()["orderStatus"].toInt()];
        return byStatus;
    }

    QJsonObject fMember;
    QByteArray fBearer;
};

// One ticket type 101 costs 25.0. Sales of 101 and 102 pay 37.5, and the orders-add-up test
// requires lines to equal payment, so 102 costs 12.5.
const QByteArray kCashPayment = R"([{"paymentTypeId":1,"amount":25.0,"externalTypeId":0,"externalRef1":"","externalRef2":""}])";

} // namespace

// An expired card is as unusable as a blocked one, or as a strip card no sale has activated yet: the
// look-up says so and a charge is refused. One expired card is still taken, for the desk's warning.
TEST_F(DemoVenueTest, AnExpiredBlockedOrInactiveWalletCardIsNotUsableAndItsChargeIsRefused)
{
    struct Case { const char* code; bool usable; const char* refusal; };
    // Both the look-up (by card type name) and the charge (by number "3") are asked for each code.
    // A usable card is charged 5.00 with no message; an unusable one gets hasError, its refusal
    // text and a chargeAmount of 0.
    const Case cases[] = {
        {"1000000001", true, ""},
        {"1000000002", false, "De kaart is verlopen."},
        {"1000000012", true, ""},   // expired, but still taken: the desk warns
        {"1000000003", false, "De kaart is geblokkeerd."},
        {"1000000024", false, "De kaart is niet geactiveerd."},
    };
    LogIn("kassa");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto [status, info] = Call("/GetGiftCardInfo", {{"cardType", "ZelkopayAsWallet"}, {"cardIdentifier", c.code}});
        ASSERT_EQ(status, 200);
        EXPECT_EQ(info["giftCard"].toObject()["cardIsUsable"].toBool(), c.usable);
        const QJsonObject charge =
            Call("/ChargeGiftCard", {{"cardType", "3"}, {"cardIdentifier", c.code}, {"moneyToCharge", "5.00"}}).second;
        EXPECT_EQ(charge["hasError"].toBool(), !c.usable);
        EXPECT_EQ(charge["message"].toString(), QString::fromUtf8(c.refusal));
        EXPECT_EQ(charge["chargeAmount"].toDouble(), c.usable ? 5.0 : 0.0);
    }
}

// The program lets any user with "Sale" or "Reserveren" in; the back end refuses a paid sale by a
// user without the sales role, and takes the same order from a user who has it.
TEST_F(DemoVenueTest, ASaleByAUserWithoutTheSalesRoleIsRefusedAndReservationsStayOpenToHim)
{
    const QStringList roles = LogIn("kijker");
    EXPECT_FALSE(roles.contains("Sale"));
    EXPECT_TRUE(roles.contains("Reserveren"));
    const int show = ShowNamed("Open repetitie");
    ASSERT_GT(show, 0);

    // The sale's order is added by the user without the sales role. The refused commit leaves it
    // open, so the same order can be committed after the switch to "kassa".
    const int sale = Order(show, {101});
    const auto [refusedStatus, refused] = Commit(sale, kCashPayment);
    EXPECT_EQ(refusedStatus, 403);
    EXPECT_EQ(refused["notification"].toInt(), 2);
    EXPECT_EQ(refused["message"].toString(), "Deze gebruiker heeft geen rechten om te verkopen.");
    // With no payments the commit stores a reservation (TransactieStatus 2), which this user may
    // make. So may a payment of type 7, as the next line shows.
    EXPECT_EQ(Commit(Order(show, {101}), "[]").second["TransactieStatus"].toInt(), 2) << "a reservation is his to make";
    EXPECT_EQ(Commit(Order(show, {101}), R"([{"paymentTypeId":7,"amount":25.0}])").first, 200)
        << "also with the reservation payment type";

    EXPECT_TRUE(LogIn("kassa").contains("Sale"));
    // Logging in as "kassa" on the same bearer gives the session the sales role. The order refused
    // before is now sold (TransactieStatus 0).
    const auto [soldStatus, sold] = Commit(sale, kCashPayment);
    EXPECT_EQ(soldStatus, 200);
    EXPECT_EQ(sold["TransactieStatus"].toInt(), 0);
}

// Every card kind the venue switches on has a ticket of today's rehearsal it pays, and a card of
// that kind the back end accepts for it once.
TEST_F(DemoVenueTest, EachCardKindPaysATicketOfTheRehearsalOnce)
{
    LogIn("kassa");
    const int show = ShowNamed("Open repetitie");
    ASSERT_GT(show, 0);
    std::map<int, QString> voucherOfType;
    std::map<int, int> rankOfType;
    // Two maps per ticket type of the rehearsal: the voucher id a coupon card must hold, and the
    // rank the ticket is ordered in.
    for (const QJsonValue& type : Call("/ShowStatus", {{"ShowId", QByteArray::number(show)}}).second["ticketTypes"].toArray()) {
        const int id = type.toObject()["TicketTypeId"].toInt();
        voucherOfType[id] = type.toObject()["IntersolveIssuedVoucherId"].toString();
        rankOfType[id] = type.toObject()["RankId"].toInt();
    }

    struct Case { const char* kind; const char* cardType; const char* code; int ticketType; };
    // Three card kinds name their ticket type through a field of the member login answer. 0 marks
    // the coupon, whose type is found below from the vouchers on the card.
    const Case cases[] = {
        {"Cineville", "Cineville", "3000000001", fMember["CinevilleCardTicketTypeId"].toInt()},
        {"museum", "InterSolveGiftCardMusea", "5000000001", fMember["MuseaCard_A_TicketTypeId"].toInt()},
        {"BGL", "InterSolveBGL", "6000000001", fMember["interSolve_BGL_A_TicketTypeId"].toInt()},
        {"InterSolve coupon", "InterSolveCoupon", "4000000001", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const QJsonObject card = Call("/GetGiftCardInfo", {{"cardType", c.cardType}, {"cardIdentifier", c.code}}).second["giftCard"].toObject();
        ASSERT_FALSE(card.isEmpty());
        EXPECT_TRUE(card["cardIsUsable"].toBool());
        int ticketType = c.ticketType;
        // The coupon pays the type whose non-empty voucher id appears among the card's
        // giftCardVouchers. If none matches, ticketType stays 0 and the assert that follows fails.
        if (ticketType == 0) {
            // The coupon pays the ticket type whose voucher the card holds.
            for (const auto& [type, voucher] : voucherOfType)
                for (const QJsonValue& v : card["giftCardVouchers"].toArray())
                    if (!voucher.isEmpty() && v.toObject()["voucherId"].toString() == voucher)
                        ticketType = type;
        }
        ASSERT_TRUE(voucherOfType.count(ticketType)) << "no ticket of the rehearsal for this card";
        const int orderId = Order(show, {ticketType}, rankOfType[ticketType]);
        ASSERT_GT(orderId, 0);
        // The first card kind is registered as a visit to the show. The others are validated by
        // card type number and must answer a status Code of 200 before the commit.
        if (QByteArray(c.cardType) == "Cineville") {
            EXPECT_EQ(Call("/RegisterCardVisit", {{"cardType", "1"}, {"cardIdentifier", c.code},
                                                  {"showId", QByteArray::number(show)}}).first, 200);
        } else {
            const QJsonObject validated = Call("/ValidateGiftCard", {{"cardType", c.cardType == QByteArray("InterSolveBGL") ? "7"
                                                                                 : c.cardType == QByteArray("InterSolveCoupon") ? "4" : "5"},
                                                                     {"cardIdentifier", c.code}}).second;
            EXPECT_EQ(validated["status"].toObject()["Code"].toInt(), 200);
        }
        // The commit carries no payments, yet the card-paid ticket must come out sold
        // (TransactieStatus 0) rather than reserved, as an empty commit otherwise would.
        const auto [status, committed] = Commit(orderId, "[]");
        EXPECT_EQ(status, 200) << committed["message"].toString().toStdString();
        EXPECT_EQ(committed["TransactieStatus"].toInt(), 0) << "a ticket the card pays is sold, not reserved";
    }
}

// The pick-up frame's drops: the show's reservations, then its waiting list, go; collected tickets
// stay. A Cineville ticket not yet taken goes with its own drop.
TEST_F(DemoVenueTest, ThePickUpDropsClearReservationsWaitingListAndCinevilleTickets)
{
    EXPECT_TRUE(LogIn("planner").contains("ReserveringenLatenVervallen"));
    const int gruffalo = PickUpShow();
    ASSERT_GT(gruffalo, 0);
    const std::map<int, int> before = PickUp(gruffalo);
    ASSERT_GT(before.count(2), 0u) << "a reservation to collect";
    ASSERT_GT(before.count(4), 0u) << "a waiting list";
    ASSERT_GT(before.count(1), 0u) << "collected tickets";

    // Every drop goes to the same show by appending its showId header. The back end must answer
    // 200 without hasError.
    const auto drop = [&](const char* resource, QList<std::pair<QByteArray, QByteArray>> headers, int showId) {
        headers.append({"showId", QByteArray::number(showId)});
        const auto [status, answer] = Call(resource, headers);
        EXPECT_EQ(status, 200);
        EXPECT_FALSE(answer["hasError"].toBool());
    };
    // isReservation True removes only the status-2 lines: the waiting list count stays as before.
    // False then removes status 4, while collected (status 1) lines stay throughout.
    drop("/DeleteAllReservationsOrWaitingListFromShow", {{"isReservation", "True"}}, gruffalo);
    std::map<int, int> after = PickUp(gruffalo);
    EXPECT_EQ(after.count(2), 0u);
    EXPECT_EQ(after[4], before.at(4));
    drop("/DeleteAllReservationsOrWaitingListFromShow", {{"isReservation", "False"}}, gruffalo);
    after = PickUp(gruffalo);
    EXPECT_EQ(after.count(4), 0u);
    EXPECT_EQ(after[1], before.at(1)) << "collected tickets stay";

    const int rehearsal = ShowNamed("Open repetitie");
    const int cineville = fMember["CinevilleCardTicketTypeId"].toInt();
    // A ticket of the card type goes to the rehearsal in rank 2. It is the one line named by that
    // type, as cinevilleLines counts lines by TicketTypeName.
    ASSERT_EQ(Commit(Order(rehearsal, {cineville}, 2), "[]").first, 200);
    const auto cinevilleLines = [&] {
        int n = 0;
        for (const QJsonValue& line : Call("/GetOrderDetailsForShow", {{"showId", QByteArray::number(rehearsal)}}).second["orderDetails"].toArray())
            n += line.toObject()["TicketTypeName"].toString() == "Cineville";
        return n;
    };
    EXPECT_EQ(cinevilleLines(), 1);
    drop("/DeleteAllNotTakenCinevilleTicketsFromShow", {}, rehearsal);
    EXPECT_EQ(cinevilleLines(), 0);
}

// A card sold in a paid order is loaded at the commit, not before: a wallet top-up and a new strip card
// with the line's amount (and activated), a museum card activated, so that it cannot be sold again.
TEST_F(DemoVenueTest, ACardSoldInAPaidOrderIsLoadedOrActivatedAtTheCommit)
{
    LogIn("kassa");
    // The strip card is created through SaveCard with needsActivation true and an empty Id, so the
    // sale below must both load and activate it.
    const QByteArray newStripCard = "0002{6F9619FF8B86D011B42D00C04FC964FF}";
    QJsonObject created{{"Id", ""}, {"typeId", 2}, {"code", QString::fromLatin1(newStripCard)}, {"needsActivation", true}};
    ASSERT_EQ(Call("/SaveCard", {{"cardType", "ZelkopayAsUnit"}}, "POST", QJsonDocument(created).toJson(QJsonDocument::Compact)).first, 200);

    struct Case { const char* what; const char* cardType; QByteArray code; int showId; int productId; int externalType;
                  double amount; double balanceBefore; bool activeBefore; double balanceAfter; };
    // Worked balances: the wallet goes from 12.5 by 10.0 to 22.5 and was active before. The new
    // strip card goes from 0 to 100.0 and becomes active. The museum card keeps 64.9 and only
    // becomes active.
    const Case cases[] = {
        {"wallet top-up", "ZelkopayAsWallet", "1000000001", 9040, 907, 2, 10.0, 12.5, true, 22.5},
        {"new strip card", "ZelkopayAsUnit", newStripCard, 9050, 908, 1, 100.0, 0.0, false, 100.0},
        {"museum card", "InterSolveGiftCardMusea", "5000000000000000003", 9090, 909, 50, 64.9, 64.9, false, 64.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto card = [&] {
            return Call("/GetGiftCardInfo", {{"cardType", c.cardType}, {"cardIdentifier", c.code}}).second["giftCard"].toObject();
        };
        // The item carries the card through ExternalTypeId and ExternalRef1, the card's code.
        // SalePrice is the amount the line must keep.
        const QJsonObject item{{"OrderId", 0}, {"Count", 1}, {"TicketTypeId", c.productId}, {"ShowId", c.showId},
                               {"SalePrice", c.amount}, {"ExternalTypeId", c.externalType},
                               {"ExternalRef1", QString::fromLatin1(c.code)}};
        const auto [status, added] = Call("/AddOrderItem", {{"TilloraMode", "VerkopenNormaal"}}, "POST",
                                          QJsonDocument(item).toJson(QJsonDocument::Compact));
        ASSERT_EQ(status, 200) << added["message"].toString().toStdString();
        const QJsonObject line = added["orderDetails"].toArray().first().toObject();
        EXPECT_DOUBLE_EQ(line["SalePrice"].toDouble(), c.amount) << "the amount put on the card";
        // Balance and activation are read between adding the line and committing. They must still
        // show the card's state before the sale.
        EXPECT_DOUBLE_EQ(card()["currentBalance"].toDouble(), c.balanceBefore) << "nothing loaded before the commit";
        EXPECT_EQ(!card()["needsActivation"].toBool(), c.activeBefore);

        // A cash payment of exactly the line's amount makes the order paid, which is when the card
        // is loaded.
        const QByteArray payment = QJsonDocument(QJsonArray{QJsonObject{{"paymentTypeId", 1}, {"amount", c.amount}}})
                                       .toJson(QJsonDocument::Compact);
        const auto [committed, answer] = Commit(line["OrderId"].toInt(), payment);
        ASSERT_EQ(committed, 200) << answer["message"].toString().toStdString();
        const QJsonObject after = card();
        EXPECT_DOUBLE_EQ(after["currentBalance"].toDouble(), c.balanceAfter);
        EXPECT_FALSE(after["needsActivation"].toBool()) << "the sale activated it";
        EXPECT_TRUE(after["cardIsUsable"].toBool());
    }
    // Charging 10.00 from the new strip card succeeds only because the commit activated it.
    const QJsonObject stripCard =
        Call("/ChargeGiftCard", {{"cardType", "2"}, {"cardIdentifier", newStripCard}, {"moneyToCharge", "10.00"}}).second;
    EXPECT_FALSE(stripCard["hasError"].toBool()) << "the new strip card pays a strip";
}

// A book-back is an order of its own: the booked-back line names the line that books it back, the two
// links lead from one order to the other, the history lists it, and neither door scanning nor the
// pick-up list takes its line (a negative count) for a ticket.
TEST_F(DemoVenueTest, ABookBackIsAnOrderTheLinksTheHistoryAndTheDoorKnow)
{
    LogIn("kassa");
    const int show = ShowNamed("Open repetitie");
    ASSERT_GT(show, 0);
    const int orderId = Order(show, {101});
    ASSERT_EQ(Commit(orderId, kCashPayment).first, 200);
    const QJsonObject sold = Call("/GetOrderDetails", {{"orderId", QByteArray::number(orderId)}}).second["orderDetails"].toArray().first().toObject();
    // The body lists the orderItemId of each line to book back, here the single sold line.
    const QByteArray body = QJsonDocument(QJsonArray{QJsonObject{{"orderItemId", sold["OrderItemId"].toInt()}}}).toJson(QJsonDocument::Compact);
    const auto [status, answer] = Call("/BookbackOrderItems", {{"tilloraMode", "VerkopenNormaal"}, {"orderId", QByteArray::number(orderId)},
                                                               {"paymentTypeId", "1"}, {"bookbackTilloraId", "1"}}, "POST", body);
    ASSERT_EQ(status, 200);
    // The book-back becomes a new order whose id comes back as BookbackedOrderId. Its line carries
    // Count -1.
    const int bookbackId = answer["BookbackedOrderId"].toInt();
    ASSERT_GT(bookbackId, 0);
    const QJsonObject back = Call("/GetOrderDetails", {{"orderId", QByteArray::number(bookbackId)}}).second["orderDetails"].toArray().first().toObject();
    EXPECT_EQ(back["Count"].toInt(), -1);
    // The answer's orderDetails are the original order's lines. BookedBackIn on the sold line must
    // equal the book-back line's OrderItemId.
    const int bookedBackIn = answer["orderDetails"].toArray().first().toObject()["BookedBackIn"].toInt();
    EXPECT_EQ(bookedBackIn, back["OrderItemId"].toInt()) << "the line that books it back";

    // Both lookups are asked with the same line id, since BookedBackIn equals the credit line's
    // id. IsReversed alone picks the direction: False leads to the book-back order, True back to
    // the sold one.
    const auto linked = [&](int lineId, const char* reversed) {
        return Call("/GetOrderIdFromDetail", {{"orderDetailId", QByteArray::number(lineId)}, {"IsReversed", reversed}}).second["OrderId"].toInt();
    };
    EXPECT_EQ(linked(bookedBackIn, "False"), bookbackId) << "Teruggeboekt in";
    EXPECT_EQ(linked(back["OrderItemId"].toInt(), "True"), orderId) << "Terugboeking van";

    std::map<int, int> historyCount;
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray from = now.addSecs(-3600).toString(Qt::ISODate).toLatin1(), to = now.addSecs(3600).toString(Qt::ISODate).toLatin1();
    // Counts are summed per order over the history rows of the hour around now. The original keeps
    // +1 and the book-back order shows -1.
    for (const QJsonValue& row : Call("/GetOrderHistory", {{"fromDateTime", from}, {"toDateTime", to}, {"searchstring", ""},
                                                           {"visitorId", "0"}}).second["orderHistory"].toArray())
        historyCount[row.toObject()["OrderId"].toInt()] += row.toObject()["Count"].toInt();
    EXPECT_EQ(historyCount[bookbackId], -1) << "the history lists the book-back";
    EXPECT_EQ(historyCount[orderId], 1);

    // The pick-up list of the show may hold only positive counts, so the -1 line never appears
    // there.
    for (const QJsonValue& line : Call("/GetOrderDetailsForShow", {{"showId", QByteArray::number(show)}}).second["orderDetails"].toArray())
        EXPECT_GT(line.toObject()["Count"].toInt(), 0) << "a book-back line is nothing to collect";

    // The door runs on a second fake back end with the demo scan service. Barcodes are "DEMO" plus
    // an OrderItemId. The credit line, the sold line and DEMO80101 must all answer
    // processingResult 9.
    TFakeBackend scan;
    ASSERT_TRUE(scan.Start());
    InstallDemoScanService(scan);
    for (const QString& code : {QStringLiteral("DEMO%1").arg(back["OrderItemId"].toInt()), QStringLiteral("DEMO80101"),
                                QStringLiteral("DEMO%1").arg(sold["OrderItemId"].toInt())}) {
        SCOPED_TRACE(code.toStdString());
        QNetworkRequest request(QUrl(scan.Url("/api/barcode/" + code)));
        request.setRawHeader("m", "demo");
        const TReplyOutcome out = Send(request);
        EXPECT_EQ(QJsonDocument::fromJson(out.Body).object()["processingResult"].toInt(), 9) << out.Body.toStdString();
    }
}

// A rebook committed with its new order books the rebooked line back into that order: the line's
// "Omgeboekt naar" names the new order, its "Teruggeboekt in" the new order's credit line (the opposite
// count), whose "Terugboeking van" leads back; the orders know each other as rebook and rebooked.
TEST_F(DemoVenueTest, ARebookBooksTheLineBackIntoTheNewOrderAndTheLinksLeadBothWays)
{
    LogIn("kassa");
    const int show = ShowNamed("Open repetitie");
    ASSERT_GT(show, 0);
    const int sold = Order(show, {101});
    ASSERT_EQ(Commit(sold, kCashPayment).first, 200);
    const int soldLine = Lines(sold).first().toObject()["OrderItemId"].toInt();

    // The new order: a ticket of another type, sent with the rebook line (the sold line, its price negated).
    const int rebook = Order(show, {102});
    const int newLine = Lines(rebook).first().toObject()["OrderItemId"].toInt();
    // The commit body lists the new order's line (isRebook false) and the sold line with salePrice
    // -25.0 and isRebook true. The back end turns the latter into a credit line inside the new
    // order.
    const QJsonArray body{QJsonObject{{"orderId", rebook}, {"orderItemId", newLine}, {"count", 1}, {"isRebook", false}},
                          QJsonObject{{"orderId", sold}, {"orderItemId", soldLine}, {"count", 1}, {"salePrice", -25.0},
                                      {"isRebook", true}}};
    ASSERT_EQ(Commit(rebook, kCashPayment, 1, QJsonDocument(body).toJson(QJsonDocument::Compact)).first, 200);

    const QJsonObject rebooked = Lines(sold).first().toObject();
    // The sold line names the new order twice, as OrderItemRebookOrderId and as RebookOrderId.
    // BookedBackIn points at the credit line.
    EXPECT_EQ(rebooked["OrderItemRebookOrderId"].toInt(), rebook) << "Omgeboekt naar";
    EXPECT_EQ(rebooked["RebookOrderId"].toInt(), rebook);
    const int bookedBackIn = rebooked["BookedBackIn"].toInt();
    ASSERT_GT(bookedBackIn, 0);
    QJsonObject credit;
    // The credit line is looked up among the new order's lines by the id in BookedBackIn.
    for (const QJsonValue& line : Lines(rebook))
        if (line.toObject()["OrderItemId"].toInt() == bookedBackIn)
            credit = line.toObject();
    ASSERT_FALSE(credit.isEmpty()) << "the line that books it back is the new order's";
    EXPECT_EQ(credit["Count"].toInt(), -1);
    // The credit carries the sold ticket's type 101, not the new ticket's 102.
    EXPECT_EQ(credit["TicketTypeId"].toInt(), 101);

    const auto linked = [&](const char* path, const char* idHeader, int id, const char* flagHeader, const char* flag) {
        return Call(path, {{idHeader, QByteArray::number(id)}, {flagHeader, flag}}).second["OrderId"].toInt();
    };
    // As with the book-back, one line id answers both ways, with IsReversed choosing the
    // direction.
    EXPECT_EQ(linked("/GetOrderIdFromDetail", "orderDetailId", bookedBackIn, "IsReversed", "False"), rebook) << "Teruggeboekt in";
    EXPECT_EQ(linked("/GetOrderIdFromDetail", "orderDetailId", bookedBackIn, "IsReversed", "True"), sold) << "Terugboeking van";
    // Order to order: isBookedBackOrder True leads from the sold order to the rebook, and False
    // leads back.
    EXPECT_EQ(linked("/GetOrderIdFromRebookId", "orderId", sold, "isBookedBackOrder", "True"), rebook);
    EXPECT_EQ(linked("/GetOrderIdFromRebookId", "orderId", rebook, "isBookedBackOrder", "False"), sold);
}

// A shop line marked as damaged, promotion or own use replaces the line at the price the desk sends (0)
// and takes no second piece from the stock.
TEST_F(DemoVenueTest, AShopLineMarkedDamagedKeepsThePriceSentAndTakesStockOnce)
{
    LogIn("bar", 2);
    // The stock is read from the shopProducts list in an add answer, as the capacity of product
    // 3108; the answer -1 means the product was missing.
    const auto stock = [](const QJsonObject& answer) {
        for (const QJsonValue& p : answer["shopProducts"].toArray())
            if (p.toObject()["ticketTypeId"].toInt() == 3108)
                return p.toObject()["capacity"].toInt();
        return -1;
    };
    const auto add = [&](const QJsonObject& item) {
        const auto [status, answer] = Call("/AddOrderItem", {{"TilloraMode", "VerkopenNormaal"}}, "POST",
                                           QJsonDocument(item).toJson(QJsonDocument::Compact));
        EXPECT_EQ(status, 200) << answer["message"].toString().toStdString();
        return answer;
    };
    const QJsonObject first = add({{"OrderId", 0}, {"Count", 1}, {"TicketTypeId", 3108}, {"ShowId", 9}, {"SalePrice", 4.5},
                                   {"IsShopProduct", true}, {"Ticketname", "Jus d'orange vers"}});
    const int left = stock(first);
    ASSERT_GE(left, 0);
    const QJsonObject line = first["orderDetails"].toArray().first().toObject();
    // DoUpdateExisting with OrgOrderDetailId set to the sold line's id makes this add replace that
    // line rather than append a new one. The price sent is 0.0, and RevenueType is 1.
    const QJsonObject marked = add({{"OrderId", line["OrderId"].toInt()}, {"Count", 1}, {"TicketTypeId", 3108}, {"ShowId", 9},
                                    {"SalePrice", 0.0}, {"IsShopProduct", true}, {"Ticketname", "Jus d'orange vers (Breuk)"},
                                    {"DoUpdateExisting", true}, {"OrgOrderDetailId", line["OrderItemId"].toInt()}, {"RevenueType", 1}});
    const QJsonArray lines = marked["orderDetails"].toArray();
    ASSERT_EQ(lines.size(), 1) << "the marked line replaces the sold one";
    EXPECT_EQ(lines.first().toObject()["OrderItemId"].toInt(), line["OrderItemId"].toInt());
    EXPECT_DOUBLE_EQ(lines.first().toObject()["SalePrice"].toDouble(), 0.0);
    // The stock after the replacement must equal the stock after the first add, so the second add
    // took no piece.
    EXPECT_EQ(stock(marked), left) << "the piece was taken once";
}

// The README's first sale: after 4006 is loaded and its table booking opened (which lists the tables
// and their bookings), the first order of the run is 5001. A bar sale with the regular guests' discount,
// paid, is in the history with what was sold named, and its discount line is no ticket.
TEST_F(DemoVenueTest, TheFirstSaleIsTheReadmesNumberAndABarSaleIsNamedInTheHistory)
{
    LogIn("bar", 2);
    // Both loads, 4006 and the table bookings with and without tables, come before the first add.
    // The order number 5001 below shows that these loads do not use up order numbers.
    ASSERT_EQ(Call("/GetOrderDetails", {{"orderId", "4006"}}).first, 200);
    ASSERT_EQ(Call("/GetHorecaTableTransactions", {{"IncludeTablesAndArea", "True"}}).first, 200);
    ASSERT_EQ(Call("/GetHorecaTableTransactions", {{"IncludeTablesAndArea", "False"}}).first, 200);
    const auto add = [&](const QJsonObject& item) {
        const auto [status, answer] = Call("/AddOrderItem", {{"TilloraMode", "VerkopenNormaal"}}, "POST",
                                           QJsonDocument(item).toJson(QJsonDocument::Compact));
        EXPECT_EQ(status, 200) << answer["message"].toString().toStdString();
        return answer["orderDetails"].toArray();
    };
    const int orderId = add({{"OrderId", 0}, {"Count", 1}, {"TicketTypeId", 3108}, {"ShowId", 9}, {"SalePrice", 4.5},
                             {"IsShopProduct", true}, {"Ticketname", "Jus d'orange vers"}})
                            .first().toObject()["OrderId"].toInt();
    EXPECT_EQ(orderId, 5001);
    // The discount line carries -0.68. The payment of 3.82 below is the 4.50 sale minus it.
    const QJsonArray lines = add({{"OrderId", orderId}, {"Count", 1}, {"TicketTypeId", 3902}, {"ShowId", 9}, {"SalePrice", -0.68},
                                  {"IsShopProduct", false}, {"Ticketname", "Vaste gast"}});
    ASSERT_EQ(lines.size(), 2);
    for (const QJsonValue& l : lines)
        EXPECT_TRUE(l.toObject()["IsProduct"].toBool()) << l.toObject()["TicketTypeName"].toString().toStdString();
    ASSERT_EQ(Commit(orderId, R"([{"paymentTypeId":1,"amount":3.82}])", 2).first, 200);

    const QDateTime now = QDateTime::currentDateTime();
    // A play day runs from 03:00 to 03:00: at 01:30 the history window starts the day before, from
    // 10:00 on it starts today.
    const QDate day = now.time() < QTime(3, 0) ? now.date().addDays(-1) : now.date();
    const QJsonArray rows = Call("/GetOrderHistory", {{"fromDateTime", QDateTime(day, QTime(3, 0)).toString(Qt::ISODate).toLatin1()},
                                                      {"toDateTime", QDateTime(day.addDays(1), QTime(3, 0)).toString(Qt::ISODate).toLatin1()},
                                                      {"searchstring", ""}, {"visitorId", "0"}})
                                .second["orderHistory"].toArray();
    QStringList named;
    for (const QJsonValue& v : rows)
        if (v.toObject()["OrderId"].toInt() == orderId)
            named << v.toObject()["Title"].toString() + " / " + v.toObject()["TicketTypeName"].toString();
    named.sort();
    // Rows of the sale are named "Title / TicketTypeName" and sorted, so the comparison ignores
    // the history's row order.
    EXPECT_EQ(named, (QStringList{"Foyer en winkel / Jus d'orange vers", "Foyer en winkel / Vaste gast"}));
}

// Letting a show's reservations lapse removes those reservations only: an order without lines of
// its own (a finished table booking) stays, and the show's places add up, never below none sold. A
// capacity the desk sets shows in the programme's row.
TEST_F(DemoVenueTest, LettingReservationsLapseKeepsOtherOrdersAndTheCapacityAddsUp)
{
    LogIn("planner");
    const int gruffalo = PickUpShow();
    ASSERT_GT(gruffalo, 0);
    // The show's row in the programme list, searched from today's 00:00 over eight days; an empty
    // object if it is not listed.
    const auto row = [&] {
        const QDate today = QDate::currentDate();
        for (const QJsonValue& show : Call("/shows", {{"FromDateTime", today.toString("yyyy-MM-dd").toLatin1() + "T00:00:00"},
                                                      {"ToDateTime", today.addDays(8).toString("yyyy-MM-dd").toLatin1() + "T00:00:00"},
                                                      {"SerieId", "0"}}).second["shows"].toArray())
            if (show.toObject()["id"].toInt() == gruffalo)
                return show.toObject();
        return QJsonObject{};
    };
    const QJsonObject before = row();
    ASSERT_FALSE(before.isEmpty());
    // The list's capacity is the free places, so free + sold + reserved gives the show's places:
    // 120.
    const int places = before["capacity"].toInt() + before["sold"].toInt() + before["reserved"].toInt();
    EXPECT_EQ(places, 120);
    const int reservedTickets = 3;   // order 4912
    EXPECT_EQ(before["reserved"].toInt(), reservedTickets) << "the seeded reservation holds its places";
    EXPECT_GT(before["sold"].toInt(), 0) << "the seeded sales hold theirs";

    ASSERT_EQ(Call("/DeleteAllReservationsOrWaitingListFromShow", {{"showId", QByteArray::number(gruffalo)}, {"isReservation", "True"}}).first, 200);
    const QJsonObject after = row();
    EXPECT_EQ(after["reserved"].toInt(), 0);
    EXPECT_EQ(after["sold"].toInt(), before["sold"].toInt()) << "the sales keep their places";
    // After the reservations lapse the three reserved places return to capacity, and the sum stays
    // 120.
    EXPECT_EQ(after["capacity"].toInt() + after["sold"].toInt() + after["reserved"].toInt(), places);
    EXPECT_EQ(Call("/GetOrderDetails", {{"orderId", "4006"}}).second["orderId"].toInt(), 4006) << "the table booking stays";
    // An order that is gone comes back with orderId 0, so 0 for 4912 and 4006 itself for the table
    // booking.
    EXPECT_EQ(Call("/GetOrderDetails", {{"orderId", "4912"}}).second["orderId"].toInt(), 0) << "the reservation went";

    const QByteArray schema = R"([{"Id":0,"RankId":3,"CapacityGroupId":1,"Count":100,"CountInternet":50}])";
    ASSERT_EQ(Call("/SetCapacities", {{"showId", QByteArray::number(gruffalo)}}, "POST", schema).first, 200);
    const QJsonObject changed = row();
    // After SetCapacities with Count 100, the list's capacity is 100 minus sold minus reserved.
    EXPECT_EQ(changed["capacity"].toInt(), 100 - changed["sold"].toInt() - changed["reserved"].toInt());
    int schemaPlaces = 0, free = 0;
    for (const QJsonValue& cap : Call("/ShowStatus", {{"ShowId", QByteArray::number(gruffalo)}}).second["capacitiesAvailable"].toArray()) {
        schemaPlaces += cap.toObject()["capacity"].toInt();
        // In the capacity rows sold includes reservations (the next test checks reserved ≤ sold
        // per row). So the rows' free places equal the list's capacity plus its reserved.
        free += cap.toObject()["capacity"].toInt() - cap.toObject()["sold"].toInt();
    }
    EXPECT_EQ(schemaPlaces, 100) << "the show's capacity rows follow the schema";
    EXPECT_EQ(free, changed["capacity"].toInt() + changed["reserved"].toInt());
}

// Every show of the programme counts its places the same way in its capacity rows, on its room map
// and in the programme list: a group holds the seats the map has in it and those taken there (a seat
// sold, scanned or held), the list the places of the rows with the reservations apart. It stays so
// after a sale without chosen seats (the commit seats its tickets), a reservation and a book back.
TEST_F(DemoVenueTest, TheCapacityRowsTheMapAndTheListAgreeForEveryShow)
{
    LogIn("kassa");
    const QDate today = QDate::currentDate();
    // The programme of fifteen days, from a week back, keyed by show id.
    const auto listed = [&] {
        std::map<int, QJsonObject> rows;
        for (const QJsonValue& v : Call("/shows", {{"FromDateTime", today.addDays(-7).toString("yyyy-MM-dd").toLatin1() + "T00:00:00"},
                                                   {"ToDateTime", today.addDays(8).toString("yyyy-MM-dd").toLatin1() + "T00:00:00"},
                                                   {"SerieId", "0"}}).second["shows"].toArray())
            rows[v.toObject()["id"].toInt()] = v.toObject();
        return rows;
    };
    // One show at a time: the capacity rows are summed and compared with the list, then per group
    // with the room map when the show has one.
    const auto agree = [&](int show, const QJsonObject& row) {
        SCOPED_TRACE((row["title"].toString() + " " + row["dateTimeStart"].toString()).toStdString());
        const QByteArray id = QByteArray::number(show);
        std::map<int, std::pair<int, int>> groups;   // group -> places, taken
        int places = 0, taken = 0, reserved = 0;
        for (const QJsonValue& v : Call("/ShowStatus", {{"ShowId", id}}).second["capacitiesAvailable"].toArray()) {
            const QJsonObject cap = v.toObject();
            groups[cap["capacityGroupId"].toInt()] = {cap["capacity"].toInt(), cap["sold"].toInt()};
            places += cap["capacity"].toInt(), taken += cap["sold"].toInt(), reserved += cap["reserved"].toInt();
            // Per row, reserved never exceeds sold, since the row's sold counts reserved places as
            // taken.
            EXPECT_LE(cap["reserved"].toInt(), cap["sold"].toInt());
        }
        EXPECT_EQ(row["capacity"].toInt() + row["sold"].toInt() + row["reserved"].toInt(), places);
        // The list keeps reservations apart from sold, while the rows do not. So the list's sold
        // plus reserved equals the rows' taken.
        EXPECT_EQ(row["sold"].toInt() + row["reserved"].toInt(), taken) << "the list counts what the rows count";
        EXPECT_EQ(row["reserved"].toInt(), reserved);
        // A show without a room map (roommapId 0) has only the list and the rows to agree.
        if (row["roommapId"].toInt() == 0)
            return;
        std::map<int, std::pair<int, int>> onTheMap;
        for (const QJsonValue& v : Call("/GetSeats", {{"showId", id}, {"rankId", "-1"}, {"sectionId", "-1"}}).second["seats"].toArray()) {
            const QJsonObject seat = v.toObject();
            // Seats with status "G" count neither as places nor as taken in any group.
            if (seat["Status"].toString() == "G")
                continue;
            auto& [seats, sold] = onTheMap[seat["capacityGroupId"].toInt()];
            ++seats;
            // Statuses "1", "i" and "L" count a seat as taken. The map's places and taken per
            // capacity group must match the rows' capacity and sold exactly.
            sold += QStringList{"1", "i", "L"}.contains(seat["Status"].toString()) ? 1 : 0;
        }
        EXPECT_EQ(groups, onTheMap) << "per group: its places and those taken";
    };
    std::map<int, QJsonObject> shows = listed();
    ASSERT_GT(shows.size(), 20u);
    for (const auto& [show, row] : shows)
        agree(show, row);

    const int rehearsal = ShowNamed("Open repetitie");
    ASSERT_GT(rehearsal, 0);
    // The three changes are a sale of two tickets without chosen seats, a reservation in rank 2,
    // and a book-back of the sale's first line; the rehearsal must still agree after all of them.
    const int sold = Order(rehearsal, {101, 102});
    ASSERT_EQ(Commit(sold, R"([{"paymentTypeId":1,"amount":37.5}])").first, 200);
    ASSERT_EQ(Commit(Order(rehearsal, {101}, 2), "[]").first, 200);
    const int soldLine = Lines(sold).first().toObject()["OrderItemId"].toInt();
    ASSERT_EQ(Call("/BookbackOrderItems", {{"orderId", QByteArray::number(sold)}, {"paymentTypeId", "1"}, {"bookbackTilloraId", "1"}}, "POST",
                   QJsonDocument(QJsonArray{QJsonObject{{"orderItemId", soldLine}}}).toJson(QJsonDocument::Compact)).first, 200);
    shows = listed();
    agree(rehearsal, shows[rehearsal]);
    EXPECT_EQ(shows[rehearsal]["reserved"].toInt(), 3) << "Bakker's two seats and the new reservation";
}

// Booking back all of a reservation or a waiting list removes it without money: the removal is an
// order without payments, which the history lists as what it removed, not as paid. A paid sale booked
// back gives back what was paid, in the payment type chosen. A sale committed with the "Wachtlijst"
// payment type is stored as a waiting list and takes no place.
TEST_F(DemoVenueTest, RemovingAnUnpaidOrderBooksNoPaymentAndAWaitingListHoldsNoPlace)
{
    struct Case { const char* name; QByteArray payments; int status; int refunds; qint64 refund; const char* listedAs; };
    // refund is in cents, so -2500 is the 25.00 paid back in cash. Reservation and waiting list
    // book back with no payment row.
    const Case cases[] = {
        {"reservation", "[]", 2, 0, 0, "Reservering"},
        {"waiting list", R"([{"paymentTypeId":10,"amount":25.0}])", 4, 0, 0, "Wachtlijst"},
        {"cash sale", R"([{"paymentTypeId":1,"amount":25.0}])", 0, 1, -2500, "Contant"},
    };
    LogIn("kassa");
    const int show = ShowNamed("Open repetitie");
    ASSERT_GT(show, 0);
    // Taken places are the sum of sold over the show's capacity rows.
    const auto taken = [&] {
        int n = 0;
        for (const QJsonValue& v : Call("/ShowStatus", {{"ShowId", QByteArray::number(show)}}).second["capacitiesAvailable"].toArray())
            n += v.toObject()["sold"].toInt();
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = taken();
        const int orderId = Order(show, {101});
        const auto [status, committed] = Commit(orderId, c.payments);
        ASSERT_EQ(status, 200);
        const QJsonObject order = Call("/GetOrderDetails", {{"orderId", QByteArray::number(orderId)}}).second;
        EXPECT_EQ(order["orderStatus"].toInt(), c.status);
        EXPECT_EQ(order["orderDetails"].toArray().first().toObject()["orderStatus"].toInt(), c.status);
        // A waiting list (status 4) takes no place. A reservation or a sale takes one.
        EXPECT_EQ(taken(), before + (c.status == 4 ? 0 : 1));

        // A sale is booked back by naming its line. For a reservation or a waiting list an empty
        // array is sent, which books back the whole order.
        const QJsonArray all = c.status == 0 ? QJsonArray{QJsonObject{{"orderItemId", Lines(orderId).first().toObject()["OrderItemId"].toInt()}}}
                                             : QJsonArray{};
        const auto [backStatus, back] = Call("/BookbackOrderItems", {{"orderId", QByteArray::number(orderId)}, {"paymentTypeId", "1"},
                                                                     {"bookbackTilloraId", "1"}},
                                             "POST", QJsonDocument(all).toJson(QJsonDocument::Compact));
        ASSERT_EQ(backStatus, 200) << back["message"].toString().toStdString();
        const QJsonArray payments = Call("/GetOrderDetails", {{"orderId", QByteArray::number(back["BookbackedOrderId"].toInt())}})
                                        .second["paymentDetails"].toArray();
        ASSERT_EQ(payments.size(), c.refunds);
        // Amounts are compared in cents through qRound64 of the amount times 100, so a value like
        // 24.999 still counts as 2500.
        if (c.refunds)
            EXPECT_EQ(qRound64(payments.first().toObject()["Amount"].toDouble() * 100), c.refund);
        // After the book-back the taken places are back to what they were before the order.
        EXPECT_EQ(taken(), before);

        const QDateTime now = QDateTime::currentDateTime();
        QJsonObject removal;
        for (const QJsonValue& row : Call("/GetOrderHistory", {{"fromDateTime", now.addSecs(-3600).toString(Qt::ISODate).toLatin1()},
                                                               {"toDateTime", now.addSecs(3600).toString(Qt::ISODate).toLatin1()},
                                                               {"searchstring", ""}, {"visitorId", "0"}}).second["orderHistory"].toArray())
            if (row.toObject()["OrderId"].toInt() == back["BookbackedOrderId"].toInt())
                removal = row.toObject();
        ASSERT_FALSE(removal.isEmpty()) << "the history lists the book-back";
        // The removal is listed with the status of what it removed and a Count of -1. Its
        // PaymentTypeName names the removed kind when nothing was paid, or the refund's payment
        // type for the sale.
        EXPECT_EQ(removal["Status"].toInt(), c.status) << "listed as what it removed";
        EXPECT_EQ(removal["PaymentTypeName"].toString(), QString::fromUtf8(c.listedAs));
        EXPECT_EQ(removal["Count"].toInt(), -1);
    }
}

// A ticket printed at the commit scans at the door with the barcode it carries, as does a ticket of
// the loaded order 4001 for tonight.
TEST_F(DemoVenueTest, APrintedTicketScansAtTheDoor)
{
    LogIn("kassa");
    const int show = ShowNamed("Open repetitie");
    ASSERT_GT(show, 0);
    const auto [status, committed] = Commit(Order(show, {101, 102}), R"([{"paymentTypeId":1,"amount":37.5}])");
    ASSERT_EQ(status, 200);
    QStringList codes;
    // A ticket's barcode is the text after "<RC80,10>" up to the next '<' in the ticket print.
    static const QRegularExpression barcode(QStringLiteral("<RC80,10>([^<]+)"));
    for (auto it = barcode.globalMatch(committed["ClientPrintLineA"].toString()); it.hasNext();)
        codes << it.next().captured(1);
    ASSERT_EQ(codes.size(), 2) << committed["ClientPrintLineA"].toString().toStdString();
    codes << QStringLiteral("DEMO80004");

    TFakeBackend scan;
    ASSERT_TRUE(scan.Start());
    InstallDemoScanService(scan);
    // The scan status counts the show's tickets scanned (those scanned before the run, as the programme
    // list counts them, and those let in since) against its places, as the service's answers do.
    const auto listed = [&](int showId) {
        const QDate today = QDate::currentDate();
        for (const QJsonValue& v : Call("/shows", {{"FromDateTime", today.toString("yyyy-MM-dd").toLatin1() + "T00:00:00"},
                                                   {"ToDateTime", today.addDays(1).toString("yyyy-MM-dd").toLatin1() + "T00:00:00"},
                                                   {"SerieId", "0"}}).second["shows"].toArray())
            if (v.toObject()["id"].toInt() == showId)
                return v.toObject();
        return QJsonObject{};
    };
    // The last line of 4001 gives tonight's show.
    const int tonight = Lines(4001).last().toObject()["ShowId"].toInt();
    std::map<int, std::pair<int, int>> door;   // show -> scanned, places
    for (const int id : {show, tonight}) {
        const QJsonObject row = listed(id);
        ASSERT_FALSE(row.isEmpty()) << id;
        // door holds, per show, the list's scanCount and its places (capacity + sold + reserved).
        // The summary the door returns must count against these.
        door[id] = {row["scanCount"].toInt(), row["capacity"].toInt() + row["sold"].toInt() + row["reserved"].toInt()};
        ASSERT_GT(door[id].second, 0);
    }
    const std::vector<std::pair<QString, int>> scans = {{codes[0], show}, {codes[1], show}, {codes[2], tonight}};
    for (const auto& [code, showId] : scans) {
        SCOPED_TRACE(code.toStdString());
        QNetworkRequest request(QUrl(scan.Url("/api/barcode/" + code)));
        request.setRawHeader("m", "demo");
        auto& [scanned, places] = door[showId];
        // The count goes up once before both scans: the first lets the ticket in (1), the second
        // is a repeat (2), and both must show the same figure. For example, 3 scanned of 120 shows
        // "Scan status show: 4/120" twice.
        ++scanned;
        for (const int result : {1, 2}) {   // let in, then already scanned: counted once
            const QJsonObject answer = QJsonDocument::fromJson(Send(request).Body).object();
            EXPECT_EQ(answer["processingResult"].toInt(), result);
            EXPECT_EQ(answer["scanShowSummary"].toString().toStdString(),
                      QStringLiteral("Scan status show: %1/%2").arg(scanned).arg(places).toStdString());
        }
    }
}

// Only tickets go to the ticket printer, each with the barcode the door knows; products, shop lines,
// discounts and card top-ups are on the receipt only, and a sale without tickets prints no ticket.
TEST_F(DemoVenueTest, OnlyTicketsGoToTheTicketPrinterTheRestOnlyOnTheReceipt)
{
    LogIn("bar", 2);
    const int show = ShowNamed("Open repetitie");
    ASSERT_GT(show, 0);
    // Tickets and the booklet carry a show and rank. Cola and the discount are shop lines on
    // ShowId 9, and the top-up names the wallet card in ExternalRef1.
    const QJsonObject ticket{{"Count", 1}, {"TicketTypeId", 101}, {"RankId", 1}, {"ShowId", show}};
    const QJsonObject booklet{{"Count", 1}, {"TicketTypeId", 201}, {"RankId", 1}, {"ShowId", show}};
    const QJsonObject cola{{"Count", 1}, {"TicketTypeId", 3101}, {"ShowId", 9}, {"SalePrice", 3.0}, {"IsShopProduct", true},
                           {"Ticketname", "Cola"}};
    const QJsonObject regular{{"Count", 1}, {"TicketTypeId", 3902}, {"ShowId", 9}, {"SalePrice", -0.45}, {"IsShopProduct", false},
                              {"Ticketname", "Vaste gast"}};
    const QJsonObject topUp{{"Count", 1}, {"TicketTypeId", 907}, {"ShowId", 9040}, {"SalePrice", 25.0}, {"ExternalTypeId", 2},
                            {"ExternalRef1", "1000000001"}};
    struct Case { const char* name; QList<QJsonObject> items; int tickets; QStringList onTheReceipt; };
    // The expected ticket count is the number of ticket lines, e.g. 2 for two tickets around a
    // booklet. Everything named in onTheReceipt must appear in ClientPrintLineB.
    const Case cases[] = {
        {"shop sale with a discount", {cola, regular}, 0, {"Cola", "Vaste gast"}},
        {"wallet top-up", {topUp}, 0, {"Cadeaubon"}},
        {"tickets and a booklet", {ticket, booklet, ticket}, 2, {"Volwassene", "Programmaboekje"}},
        {"a ticket, the shop and a top-up", {cola, ticket, topUp}, 1, {"Cola", "Volwassene", "Cadeaubon"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int orderId = 0;
        qint64 cents = 0;
        // The first item goes with OrderId 0, and each next one into the order the previous answer
        // returned.
        for (QJsonObject item : c.items) {
            item["OrderId"] = orderId;
            const auto [status, added] = Call("/AddOrderItem", {{"TilloraMode", "VerkopenNormaal"}}, "POST",
                                              QJsonDocument(item).toJson(QJsonDocument::Compact));
            ASSERT_EQ(status, 200) << added["message"].toString().toStdString();
            orderId = added["orderDetails"].toArray().first().toObject()["OrderId"].toInt();
        }
        for (const QJsonValue& line : Lines(orderId))
            cents += qRound64(line.toObject()["SalePrice"].toDouble() * 100);
        const QByteArray cash = QStringLiteral(R"([{"paymentTypeId":1,"amount":%1}])").arg(double(cents) / 100.0).toUtf8();
        const auto [status, committed] = Commit(orderId, cash, 2);
        ASSERT_EQ(status, 200) << committed["message"].toString().toStdString();
        const QString tickets = committed["ClientPrintLineA"].toString();
        const QString receipt = committed["ClientPrintLineB"].toString();
        EXPECT_EQ(tickets.count("<p>"), c.tickets) << tickets.toStdString();
        for (const QString& name : c.onTheReceipt)
            EXPECT_TRUE(receipt.contains(name)) << name.toStdString() << " | " << receipt.toStdString();
        for (const char* product : {"Programmaboekje", "Cola", "Vaste gast", "Cadeaubon", "1899"})
            EXPECT_FALSE(tickets.contains(QString::fromUtf8(product))) << product << " | " << tickets.toStdString();
        static const QRegularExpression barcode(QStringLiteral("<RC80,10>(DEMO\\d+)"));
        // Each DEMO barcode printed on a ticket must belong to a line of the order that is not a
        // product.
        for (auto it = barcode.globalMatch(tickets); it.hasNext();) {
            const QString code = it.next().captured(1);
            bool aTicket = false;
            for (const QJsonValue& line : Lines(orderId))
                aTicket = aTicket || (line.toObject()["Barcode"].toString() == code && !line.toObject()["IsProduct"].toBool());
            EXPECT_TRUE(aTicket) << code.toStdString();
        }
    }
}

// A payment is named by its payment type, as the venue's context lists it, in the loaded order and in
// the history.
TEST_F(DemoVenueTest, APaymentIsNamedByItsType)
{
    LogIn("kassa");
    const int show = ShowNamed("Open repetitie");
    ASSERT_GT(show, 0);
    // Four tickets at 25.0 are paid by four payment types of 25.0 each, 100.0 in all. The two card
    // payments name their card in externalRef1.
    const int orderId = Order(show, {101, 101, 101, 101});
    const QByteArray payments = R"([{"paymentTypeId":1,"amount":25.0},{"paymentTypeId":2,"amount":25.0},)"
                                R"({"paymentTypeId":12,"amount":25.0,"externalTypeId":2,"externalRef1":"1000000001"},)"
                                R"({"paymentTypeId":13,"amount":25.0,"externalTypeId":3,"externalRef1":"2000000001"}])";
    ASSERT_EQ(Commit(orderId, payments).first, 200);
    std::map<int, QString> offered;
    for (const QJsonValue& v : Call("/PreLoad", {}).second["context"].toObject()["paymentTypes"].toArray())
        offered[v.toObject()["id"].toInt()] = v.toObject()["name"].toString();
    std::map<int, QString> named;
    for (const QJsonValue& v : Call("/GetOrderDetails", {{"orderId", QByteArray::number(orderId)}}).second["paymentDetails"].toArray())
        named[v.toObject()["PaymentTypeId"].toInt()] = v.toObject()["Name"].toString();
    // Payment names are keyed by PaymentTypeId and must equal the names the preload offers under
    // the same ids.
    EXPECT_EQ(named, (std::map<int, QString>{{1, "Contant"}, {2, "PIN"}, {12, "Cadeaubon"}, {13, "Bioscoopbon"}}));
    for (const auto& [type, name] : named)
        EXPECT_EQ(offered[type], name) << type;

    const int paidByWallet = Order(show, {101});
    ASSERT_EQ(Commit(paidByWallet, R"([{"paymentTypeId":12,"amount":25.0,"externalTypeId":2,"externalRef1":"1000000001"}])").first, 200);
    const QDateTime now = QDateTime::currentDateTime();
    QString listed;
    for (const QJsonValue& row : Call("/GetOrderHistory", {{"fromDateTime", now.addSecs(-3600).toString(Qt::ISODate).toLatin1()},
                                                           {"toDateTime", now.addSecs(3600).toString(Qt::ISODate).toLatin1()},
                                                           {"searchstring", ""}, {"visitorId", "0"}}).second["orderHistory"].toArray())
        if (row.toObject()["OrderId"].toInt() == paidByWallet)
            listed = row.toObject()["PaymentTypeName"].toString();
    // An order paid by the wallet card alone is listed in the history under that payment type's
    // name.
    EXPECT_EQ(listed, "Cadeaubon");
}

// A second server on a port another one listens on does not start: the port is not shared.
TEST(FakeBackendPortTest, ASecondServerOnAPortInUseDoesNotStart)
{
    TFakeBackend first;
    ASSERT_TRUE(first.Start());
    EXPECT_TRUE(TFakeBackend::PortInUse(first.Port()));
    TFakeBackend second;
    // The second server is asked for the first one's port and must refuse to start, rather than
    // sharing it.
    EXPECT_FALSE(second.Start(first.Port()));
    const int port = first.Port();
    first.Stop();
    EXPECT_FALSE(TFakeBackend::PortInUse(port));
    // Start(port) succeeds on the same port once the first server has stopped and PortInUse reads
    // false.
    EXPECT_TRUE(second.Start(port)) << "free again once the first has stopped";
}

// A reservation comes with the reservation payment type (or none) and brings no money: the order is
// stored unpaid, without a payment. A paid sale keeps its payment. Either order, loaded again, names
// the visitor loaded at the commit and the desk that committed it.
TEST_F(DemoVenueTest, AReservationIsStoredUnpaidAndAnOrderNamesItsVisitorAndDesk)
{
    struct Case { const char* name; QByteArray payments; int status; bool paid; int paymentRows; };
    // A reservation is stored with status 2, not paid and with no payment row, whether it came
    // with payment type 7 or with none. The cash sale keeps its single payment row.
    const Case cases[] = {
        {"reservation", R"([{"paymentTypeId":7,"amount":25.0}])", 2, false, 0},
        {"reservation without payments", "[]", 2, false, 0},
        {"cash sale", R"([{"paymentTypeId":1,"amount":25.0}])", 0, true, 1},
    };
    LogIn("kassa", 2);
    const int show = ShowNamed("Open repetitie");
    ASSERT_GT(show, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int orderId = Order(show, {101});
        ASSERT_GT(orderId, 0);
        // The commit names visitor 1004 and desk 2. Loading the order again must give both back,
        // the desk by its name.
        const auto [status, committed] =
            Call("/CommitOrder", {{"orderId", QByteArray::number(orderId)}, {"TilloraId", "2"}, {"VisitorId", "1004"},
                                  {"orderPayments", QUrl::toPercentEncoding(c.payments)}},
                 "POST", "[]");
        ASSERT_EQ(status, 200);
        EXPECT_EQ(committed["TransactieStatus"].toInt(), c.status);
        const QJsonObject order = Call("/GetOrderDetails", {{"orderId", QByteArray::number(orderId)}}).second;
        EXPECT_EQ(order["orderStatus"].toInt(), c.status);
        EXPECT_EQ(order["OrderIsPayed"].toBool(), c.paid);
        EXPECT_EQ(order["paymentDetails"].toArray().size(), c.paymentRows);
        const QJsonObject visitor = order["visitor"].toObject();
        EXPECT_EQ(visitor["Id"].toInt(), 1004);
        EXPECT_EQ(visitor["Firstname"].toString(), "Bram");
        EXPECT_EQ(visitor["Lastname"].toString(), "Visser");
        EXPECT_EQ(order["orderInfo"].toArray().first().toObject()["tilloraName"].toString(), "Kassa Foyer");
    }
}

// Every paid order adds up as the order column shows it: its lines' amounts as they stand (a line that
// books one back carries a negative amount) come to what was paid, the rebook's difference included;
// a payment carries the time it was made, not the time the order was loaded.
TEST_F(DemoVenueTest, TheOrdersToLoadAddUp)
{
    LogIn("kassa");
    const int show = ShowNamed("Open repetitie");
    ASSERT_GT(show, 0);
    const int sold = Order(show, {101, 102});
    ASSERT_EQ(Commit(sold, R"([{"paymentTypeId":1,"amount":37.5}])").first, 200);
    const auto [status, back] = Call("/BookbackOrderItems", {{"orderId", QByteArray::number(sold)}, {"paymentTypeId", "1"},
                                                             {"bookbackTilloraId", "1"}}, "POST",
                                     QJsonDocument(QJsonArray{QJsonObject{{"orderItemId", Lines(sold).first().toObject()["OrderItemId"].toInt()}}})
                                         .toJson(QJsonDocument::Compact));
    ASSERT_EQ(status, 200);
    // Waiting over a second before taking loaded keeps each stamped payment time strictly earlier,
    // also when the times are compared at whole seconds.
    QThread::msleep(1100);
    const QDateTime loaded = QDateTime::currentDateTime();
    // The seeded orders, plus this run's sale and its book-back, are checked in one loop.
    for (const int orderId : {4001, 4002, 4003, 4004, 4006, 4801, 4914, 4960, 4985, 4990, sold, back["BookbackedOrderId"].toInt()}) {
        SCOPED_TRACE(orderId);
        const QJsonObject order = Call("/GetOrderDetails", {{"orderId", QByteArray::number(orderId)}}).second;
        ASSERT_EQ(order["orderId"].toInt(), orderId);
        qint64 lines = 0, paid = 0;
        for (const QJsonValue& v : order["orderDetails"].toArray()) {
            const qint64 cents = qRound64(v.toObject()["SalePrice"].toDouble() * 100);
            // The sign of each line's amount must follow the sign of its Count: a credit line
            // carries a negative amount.
            EXPECT_EQ(cents < 0, v.toObject()["Count"].toInt() < 0) << "a credit line's amount is negative";
            lines += cents;
        }
        for (const QJsonValue& v : order["paymentDetails"].toArray())
            EXPECT_LT(QDateTime::fromString(v.toObject()["timeDateStamp"].toString(), Qt::ISODate), loaded) << "paid before it was loaded";
        for (const QJsonValue& v : order["paymentDetails"].toArray())
            paid += qRound64(v.toObject()["Amount"].toDouble() * 100);
        // Lines and payments agree in cents. After the book-back, for example, the sale keeps 3750
        // in both, and the book-back order has -2500 in both.
        EXPECT_EQ(lines, paid);
    }
}

// The demo run's update location says there is nothing newer, instead of a missing page.
TEST_F(DemoVenueTest, TheUpdateLocationNamesNoNewerVersion)
{
    // With fBearer cleared, the request goes without Authorization.
    fBearer.clear();
    QNetworkRequest request = Request("/setup/TQ3/updater.txt");
    const TReplyOutcome out = Send(request);
    EXPECT_EQ(out.Status, 200);
    EXPECT_TRUE(out.Body.startsWith("version=0.0.0")) << out.Body.toStdString();
}

namespace {

// The demo's play day around now: from 03:00 to 03:00 the next day.
std::pair<QByteArray, QByteArray> TodaysPlayDay()
{
    // Before 03:00 the running play day began yesterday at 03:00. From 03:00 on it began today.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate day = now.time() < QTime(3, 0) ? now.date().addDays(-1) : now.date();
    return {QDateTime(day, QTime(3, 0)).toString(Qt::ISODate).toLatin1(),
            QDateTime(day.addDays(1), QTime(3, 0)).toString(Qt::ISODate).toLatin1()};
}

// The demo venue started at a moment of its clock, asked in-process as the client asks it, logged in at
// "Kassa Hal".
class TDemoAt
{
public:
    // The demo clock is set before the venue is installed, so the seeded data is laid out around
    // now. The back end is never started: Ask calls the route handlers directly, in-process.
    explicit TDemoAt(const QDateTime& now)
        : fNow(now)
    {
        SetDemoClock([now] { return now; });
        InstallDemoVenue(fBackend);
        fBearer = "Bearer " + Ask("/Loginmember", {{"m", "demo"}, {"pw", "xxxxxgeheimxxxxx"}})["clientMemberEnt"]
                                  .toObject()["Token"].toString().toStdString();
        Ask("/LoginAccount", {{"Username", "kassa"}, {"UserPW", "xxxxxgeheimxxxxx"}, {"TilloraId", "1"}});
    }
    // The destructor resets the demo clock to an empty function. Copying is deleted, since a
    // copy's destructor would reset the clock while the original was still in use.
    ~TDemoAt() { SetDemoClock({}); }
    TDemoAt(const TDemoAt&) = delete;
    TDemoAt& operator=(const TDemoAt&) = delete;

    QJsonObject Ask(const char* path, std::vector<std::pair<std::string, std::string>> headers) const
    {
        TFakeRequest r;
        r.Method = "GET";
        r.Path = path;
        r.Headers = std::move(headers);
        // The bearer, once known, goes first among the headers, just as Call sends it.
        if (!fBearer.empty())
            r.Headers.insert(r.Headers.begin(), {"Authorization", fBearer});
        // RouteFor("GET", path) picks the handler as a GET request would, whatever the route. The
        // handler's string body is parsed as a JSON object.
        return QJsonDocument::fromJson(QByteArray::fromStdString(fBackend.RouteFor("GET", path)(r).Body)).object();
    }
    // The programme from `from` for `days` days, in the order the list shows it (by start).
    QJsonArray Shows(const QDateTime& from, int days) const
    {
        QJsonArray shows = Ask("/shows", {{"FromDateTime", from.toString(Qt::ISODate).toStdString()},
                                          {"ToDateTime", from.addDays(days).toString(Qt::ISODate).toStdString()},
                                          {"SerieId", "0"}})["shows"].toArray();
        // Entries with id ≤ 0 are dropped. The stable sort on the dateTimeStart text orders by
        // start, and shows with the same start keep the back end's order.
        QList<QJsonObject> sorted;
        for (const QJsonValue& v : shows)
            if (v.toObject()["id"].toInt() > 0)
                sorted << v.toObject();
        std::stable_sort(sorted.begin(), sorted.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return a["dateTimeStart"].toString() < b["dateTimeStart"].toString();
        });
        QJsonArray out;
        for (const QJsonObject& o : sorted)
            out.append(o);
        return out;
    }
    QJsonObject Order(int id) const { return Ask("/GetOrderDetails", {{"orderId", std::to_string(id)}}); }
    // Today's sales day (from 03:00 to 03:00) by the demo's clock.
    std::pair<std::string, std::string> PlayDay() const
    {
        // The play day is computed from the demo's clock (fNow), not from the machine's time.
        const QDate day = fNow.time() < QTime(3, 0) ? fNow.date().addDays(-1) : fNow.date();
        return {QDateTime(day, QTime(3, 0)).toString(Qt::ISODate).toStdString(),
                QDateTime(day.addDays(1), QTime(3, 0)).toString(Qt::ISODate).toStdString()};
    }

private:
    QDateTime fNow;
    TFakeBackend fBackend;
    std::string fBearer;
};

QDateTime IsoTime(const QJsonValue& v)
{
    // A value that is not an ISO date-time gives an invalid QDateTime.
    return QDateTime::fromString(v.toString(), Qt::ISODate);
}

// What today's books say at "Kassa Hal": the cash book's revenue per payment type, the history's rows
// of the day (order and line), and every show's counts in the programme list of the week around today.
struct TBooks {
    // CashBook holds cents per payment type at desk 1. History holds (order, row id) pairs. Counts
    // holds "capacity/sold/reserved/past" per show. The defaulted == lets one comparison cover a
    // whole snapshot.
    std::map<int, qint64> CashBook;
    std::set<std::pair<int, int>> History;
    std::map<int, QString> Counts;
    bool operator==(const TBooks&) const = default;
};

// Takes a snapshot of the books over the demo's play day and of the programme from a week before
// now's date over fifteen days. The same window is used before and after, so the two snapshots
// compare.
TBooks BooksOf(const TDemoAt& demo, const QDateTime& now)
{
    TBooks b;
    const auto [from, to] = demo.PlayDay();
    for (const QJsonValue& p : demo.Ask("/OrderedPaymentTypes", {{"fromDateTime", from}, {"toDateTime", to},
                                                                 {"tilloraIdPayments", "1"}})["orderPayments"].toArray())
        b.CashBook[p.toObject()["paymentTypeId"].toInt()] += qRound64(p.toObject()["amount"].toDouble() * 100);
    for (const QJsonValue& row : demo.Ask("/GetOrderHistory", {{"fromDateTime", from}, {"toDateTime", to}, {"searchstring", ""},
                                                               {"visitorId", "0"}})["orderHistory"].toArray())
        if (row.toObject()["OrderId"].toInt() > 0)
            b.History.insert({row.toObject()["OrderId"].toInt(), row.toObject()["Id"].toInt()});
    for (const QJsonValue& v : demo.Shows(QDateTime(now.date().addDays(-7), QTime(0, 0)), 15)) {
        const QJsonObject s = v.toObject();
        b.Counts[s["id"].toInt()] = QStringLiteral("%1/%2/%3/%4").arg(s["capacity"].toInt()).arg(s["sold"].toInt())
                                        .arg(s["reserved"].toInt()).arg(s["past"].toInt());
    }
    return b;
}

} // namespace

// Looking at every show of the week around today (the programme list, its status, its room map, its
// capacity rows, its details, its pick-up list) leaves today's cash book at "Kassa Hal", today's history
// and every show's counts as they were, at any hour the demo started. Today's books hold today's sales
// only (4001 to 4004 and 4990, sold at the hall's desk): the seats sold before the start were sold on
// earlier days, before their show.
TEST_F(DemoVenueTest, LookingAtEveryShowOfTheWeekLeavesTodaysBooksAndTheCountsAsTheyWere)
{
    // The start moments include one before 03:00, which falls on the previous play day, and one
    // late in the evening.
    for (const QDateTime now : {QDateTime(QDate(2026, 3, 2), QTime(1, 30)), QDateTime(QDate(2026, 3, 4), QTime(10, 0)),
                                QDateTime(QDate(2026, 3, 6), QTime(15, 45)), QDateTime(QDate(2026, 3, 8), QTime(23, 30))}) {
        SCOPED_TRACE(now.toString(Qt::ISODate).toStdString());
        const TDemoAt demo(now);
        const TBooks before = BooksOf(demo, now);

        std::set<int> sold;
        std::map<int, qint64> takings;
        for (const auto& [order, line] : before.History)
            sold.insert(order);
        // The orders in today's history must be exactly the seeded day's sales.
        EXPECT_EQ(sold, (std::set<int>{4001, 4002, 4003, 4004, 4990}));
        for (const int id : sold)
            for (const QJsonValue& p : demo.Order(id)["paymentDetails"].toArray())
                takings[p.toObject()["PaymentTypeId"].toInt()] += qRound64(p.toObject()["Amount"].toDouble() * 100);
        // Each payment type's total over those orders' payments must equal the desk's cash book.
        EXPECT_EQ(before.CashBook, takings) << "the cash book counts those sales only";

        int seated = 0;
        std::set<int> seatOrders;   // the orders of the seats sold before the start
        // Every view a desk opens is asked for each show of the fortnight. Any of them that
        // changed the books or the counts would show in the snapshot taken after.
        for (const QJsonValue& v : demo.Shows(QDateTime(now.date().addDays(-7), QTime(0, 0)), 15)) {
            const std::string id = std::to_string(v.toObject()["id"].toInt());
            demo.Ask("/ShowStatus", {{"ShowId", id}});
            const QJsonArray seats = demo.Ask("/GetSeats", {{"showId", id}, {"rankId", "-1"}, {"sectionId", "-1"}})["seats"].toArray();
            // A show counts as seated when its seat list has more than one entry.
            seated += seats.size() > 1;
            for (const QJsonValue& seat : seats)
                if (const int order = seat.toObject()["orderId"].toInt(); order > 4500 && order < 4800)
                    seatOrders.insert(order);
            demo.Ask("/GetCapacities", {{"showId", id}});
            demo.Ask("/GetEvent", {{"showId", id}});
            demo.Ask("/GetOrderDetailsForShow", {{"showId", id}});
        }
        EXPECT_GE(seated, 15) << "a seated show every evening, and the rehearsal";
        const TBooks after = BooksOf(demo, now);
        EXPECT_EQ(after.CashBook, before.CashBook);
        EXPECT_EQ(after.History, before.History);
        EXPECT_EQ(after.Counts, before.Counts);

        // The seats sold before the start: every such order that was paid, was paid before its show and
        // before today's sales day.
        EXPECT_GE(seatOrders.size(), 15u * 5);
        const QDateTime today = QDateTime::fromString(QString::fromStdString(demo.PlayDay().first), Qt::ISODate);
        for (const int id : seatOrders) {
            const QJsonObject order = demo.Order(id);
            if (order["orderStatus"].toInt() == 3)
                continue;   // held on the web, not sold
            // The first orderInfo stamp gives the payment time. It must lie before the running
            // play day and before each of the order's shows.
            const QDateTime paid = IsoTime(order["orderInfo"].toArray().first().toObject()["TimeDateStamp"]);
            EXPECT_LT(paid, today) << id;
            for (const QJsonValue& l : order["orderDetails"].toArray())
                EXPECT_LT(paid, IsoTime(l.toObject()["ShowDateTimeStart"])) << id;
        }
    }
}

// The seeded books hold at every hour: no stored cash book covers the play day still running (before
// 03:00 that began yesterday), the closed one at "Kassa Hal" is the play day before it, and the credit
// lines of 4002 and 4004 name the seats of the tickets they booked back.
TEST_F(DemoVenueTest, TheSeededBooksAgreeWithThePlayDayRunningAtEveryHour)
{
    // The hours 00:05, 01:00 and 02:59 belong to the previous play day; 03:00 opens a new one.
    for (const QTime at : {QTime(1, 0), QTime(0, 5), QTime(2, 59), QTime(3, 0), QTime(10, 0), QTime(23, 30)}) {
        const QDateTime now(QDate(2026, 12, 17), at);
        SCOPED_TRACE(now.toString(Qt::ISODate).toStdString());
        const TDemoAt demo(now);
        const auto [from, to] = demo.PlayDay();
        const QDateTime running = QDateTime::fromString(QString::fromStdString(from), Qt::ISODate);
        // For the running play day the list holds one entry, and its id must be 0.
        const QJsonArray ofToday = demo.Ask("/GetCashbooks", {{"fromDateTime", from}, {"toDateTime", to}})["cashBooks"].toArray();
        ASSERT_EQ(ofToday.size(), 1);
        EXPECT_EQ(ofToday.first().toObject()["id"].toInt(), 0) << "no cash book of the running play day before one is made";
        int closedAtTheHall = 0;
        // No stored cash book ends after the running play day began. Exactly one closed book at
        // "Kassa Hal" covers the day before it, 03:00 to 03:00.
        for (const QJsonValue& v : demo.Ask("/GetCashbooks", {})["cashBooks"].toArray()) {
            const QJsonObject b = v.toObject();
            EXPECT_LE(IsoTime(b["datumTot"]), running) << b["id"].toInt();
            if (b["tilloraName"].toString() == "Kassa Hal" && b["closedForEdit"].toBool()) {
                ++closedAtTheHall;
                EXPECT_EQ(IsoTime(b["datumVan"]), running.addDays(-1));
                EXPECT_EQ(IsoTime(b["datumTot"]), running);
            }
        }
        EXPECT_EQ(closedAtTheHall, 1);

        // 4002 books back lines of 4001, and 4004 lines of 4003. Each sold line's seat is keyed by
        // the line that books it back (BookedBackIn).
        for (const auto& [soldIn, creditIn] : {std::pair{4001, 4002}, std::pair{4003, 4004}}) {
            std::map<int, QString> seatOf;   // by the line that books it back
            for (const QJsonValue& v : demo.Order(soldIn)["orderDetails"].toArray())
                if (const int back = v.toObject()["BookedBackIn"].toInt(); back > 0)
                    seatOf[back] = v.toObject()["RoommapRow"].toString() + "/" + v.toObject()["RoommapSeat"].toString();
            int credits = 0;
            for (const QJsonValue& v : demo.Order(creditIn)["orderDetails"].toArray()) {
                const QJsonObject l = v.toObject();
                // Only negative-count lines are credits. Each must find its sold line and name the
                // same, non-empty seat.
                if (l["Count"].toInt() >= 0)
                    continue;
                ++credits;
                ASSERT_TRUE(seatOf.count(l["OrderItemId"].toInt())) << creditIn << " " << l["OrderItemId"].toInt();
                EXPECT_EQ(l["RoommapRow"].toString() + "/" + l["RoommapSeat"].toString(), seatOf[l["OrderItemId"].toInt()])
                    << creditIn;
                EXPECT_NE(l["RoommapSeat"].toString(), "");
            }
            // 4002 holds one credit line and 4004 two.
            EXPECT_EQ(credits, creditIn == 4002 ? 1 : 2);
        }
    }
}

// The README's pick-up example: F4, "Gruffalo" in the list's search box, the first one still to come.
// At whatever hour of whatever day of the week the demo starts, its pick-up lists (4912, 4914, 4916 and
// 4990) hang on that show, which starts after the demo did; 4990, sold at the till today, was sold before
// it. 4001's morning concert is still to come too.
TEST_F(DemoVenueTest, ThePickUpExampleIsAGruffaloStillToComeAtEveryStartHour)
{
    // 168 starts, at 40 minutes past every hour of a week.
    for (int day = 0; day < 7; ++day)
        for (int hour = 0; hour < 24; ++hour) {
            const QDateTime now(QDate(2026, 3, 2).addDays(day), QTime(hour, 40));
            SCOPED_TRACE(now.toString(Qt::ISODate).toStdString());
            const TDemoAt demo(now);
            int firstToCome = 0;
            // The search starts twelve hours before now over nine days, so the first "De Gruffalo"
            // starting after now is found whatever the hour.
            for (const QJsonValue& v : demo.Shows(now.addSecs(-12 * 3600), 9))
                if (v.toObject()["title"].toString() == "De Gruffalo" && IsoTime(v.toObject()["dateTimeStart"]) > now) {
                    firstToCome = v.toObject()["id"].toInt();
                    break;
                }
            ASSERT_GT(firstToCome, 0);
            for (const int id : {4912, 4914, 4916, 4990}) {
                const QJsonArray lines = demo.Order(id)["orderDetails"].toArray();
                ASSERT_FALSE(lines.isEmpty()) << id;
                for (const QJsonValue& l : lines) {
                    // Every line of the four pick-up orders must be on that show and start after
                    // now.
                    EXPECT_EQ(l.toObject()["ShowId"].toInt(), firstToCome) << id;
                    EXPECT_GT(IsoTime(l.toObject()["ShowDateTimeStart"]), now) << id;
                }
            }
            const QJsonObject tillSale = demo.Order(4990);
            const QDateTime soldAt = IsoTime(tillSale["orderInfo"].toArray().first().toObject()["TimeDateStamp"]);
            EXPECT_LT(soldAt, now);
            // 4990 must have been sold before now and at or after the start of the running play
            // day.
            EXPECT_GE(soldAt, QDateTime::fromString(QString::fromStdString(demo.PlayDay().first), Qt::ISODate)) << "sold today";
            for (const QJsonValue& l : demo.Order(4001)["orderDetails"].toArray())
                if (l.toObject()["ShowTitle"].toString() == "Ochtendconcert")
                    EXPECT_GT(IsoTime(l.toObject()["ShowDateTimeStart"]), now);
        }
}

// The door's scan reaches the books: the line it let in reads scanned when its order loads, its seat
// reads scanned on the show's map, and the programme list and the show's status count it as the door
// does; the door names
// the part of the hall of the ticket's own seat. A second scan lets nobody in twice.
TEST_F(DemoVenueTest, TheDoorsScanReachesTheOrderTheSeatAndTheCountsAndNamesItsSection)
{
    LogIn("kassa");
    int tonight = 0;
    for (const QJsonValue& v : Lines(4001))
        if (v.toObject()["OrderItemId"].toInt() == 80004)
            tonight = v.toObject()["ShowId"].toInt();
    ASSERT_GT(tonight, 0);
    // A balcony ticket (rank 2) for tonight, sold now.
    const int balcony = Order(tonight, {101}, 2);
    ASSERT_EQ(Commit(balcony, R"([{"paymentTypeId":1,"amount":20.0}])").first, 200);
    ASSERT_EQ(Lines(balcony).size(), 1);
    const QJsonObject sold = Lines(balcony).first().toObject();

    const auto line = [&](int orderId, int itemId) {
        for (const QJsonValue& v : Lines(orderId))
            if (v.toObject()["OrderItemId"].toInt() == itemId)
                return v.toObject();
        return QJsonObject{};
    };
    // A seat is found on the map by the line's row and seat labels. "1" is read as sold and "i" as
    // scanned.
    const auto seatStatus = [&](const QJsonObject& l) {
        for (const QJsonValue& v : Call("/GetSeats", {{"showId", QByteArray::number(tonight)}, {"rankId", "-1"}, {"sectionId", "-1"}})
                                       .second["seats"].toArray())
            if (v.toObject()["rowLabel"].toString() == l["RoommapRow"].toString()
                && v.toObject()["seatLabel"].toString() == l["RoommapSeat"].toString())
                return v.toObject()["Status"].toString();
        return QString();
    };
    // The list's scanCount for tonight's show, or -1 if the show is not listed.
    const auto listed = [&] {
        const QDate today = QDate::currentDate();
        for (const QJsonValue& v : Call("/shows", {{"FromDateTime", today.toString("yyyy-MM-dd").toLatin1() + "T00:00:00"},
                                                   {"ToDateTime", today.addDays(1).toString("yyyy-MM-dd").toLatin1() + "T00:00:00"},
                                                   {"SerieId", "0"}}).second["shows"].toArray())
            if (v.toObject()["id"].toInt() == tonight)
                return v.toObject()["scanCount"].toInt();
        return -1;
    };
    // The show's status (the sale page's capacities) counts the scans too.
    const auto statusCount = [&] {
        // The scan count in the show's status comes from the first scanStatus entry.
        return Call("/ShowStatus", {{"ShowId", QByteArray::number(tonight)}}).second["scanStatus"].toArray().first().toObject()["scanCount"].toInt();
    };

    TFakeBackend scan;
    ASSERT_TRUE(scan.Start());
    InstallDemoScanService(scan);
    const auto scanCode = [&](const QString& code) {
        QNetworkRequest request(QUrl(scan.Url("/api/barcode/" + code)));
        request.setRawHeader("m", "demo");
        return QJsonDocument::fromJson(Send(request).Body).object();
    };

    struct Case { const char* name; int orderId; int itemId; QString code; QString section; };
    const Case cases[] = {
        {"4001's stalls ticket", 4001, 80004, QStringLiteral("DEMO80004"), QStringLiteral("Zaal")},
        {"a balcony ticket sold now", balcony, sold["OrderItemId"].toInt(), sold["Barcode"].toString(), QStringLiteral("Balkon")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject before = line(c.orderId, c.itemId);
        ASSERT_FALSE(before.isEmpty());
        // Before the scan the line reads "N". The map must also show the seat sold, and both
        // counts must agree.
        EXPECT_EQ(before["TicketScanStatus"].toString(), "N");
        EXPECT_EQ(seatStatus(before), "1");
        const int scannedBefore = listed();
        ASSERT_GE(scannedBefore, 0);
        EXPECT_EQ(statusCount(), scannedBefore);

        const QJsonObject admitted = scanCode(c.code);
        ASSERT_EQ(admitted["processingResult"].toInt(), 1) << QJsonDocument(admitted).toJson().toStdString();
        const QJsonObject seating = admitted["ticketInfo"].toObject()["seating"].toObject();
        // The door names the section of the ticket's own seat: "Zaal" for the rank-1 ticket of
        // 4001, "Balkon" for the rank-2 ticket sold now.
        EXPECT_EQ(seating["section"].toString(), c.section);
        EXPECT_EQ(seating["row"].toString(), before["RoommapRow"].toString());
        EXPECT_EQ(seating["seat"].toString(), before["RoommapSeat"].toString());
        // The summary must start with the count before the scan plus one.
        EXPECT_TRUE(admitted["scanShowSummary"].toString().startsWith(QStringLiteral("Scan status show: %1/").arg(scannedBefore + 1)))
            << admitted["scanShowSummary"].toString().toStdString();

        const QJsonObject after = line(c.orderId, c.itemId);
        EXPECT_NE(after["TicketScanStatus"].toString(), "N") << "the order shows it scanned";
        EXPECT_EQ(seatStatus(after), "i") << "the map shows it scanned";
        EXPECT_EQ(listed(), scannedBefore + 1) << "the list counts it";
        EXPECT_EQ(statusCount(), scannedBefore + 1) << "the show's status counts it";

        const QJsonObject again = scanCode(c.code);
        // A second scan answers 2 and repeats the same summary, so nobody is counted twice.
        EXPECT_EQ(again["processingResult"].toInt(), 2);
        EXPECT_EQ(again["scanShowSummary"].toString(), admitted["scanShowSummary"].toString()) << "counted once";
        EXPECT_EQ(listed(), scannedBefore + 1);
    }
}

// Today's cash book at a desk counts what the desk sold today, as the history lists it and each order
// names its desk: at "Kassa Hal" the orders paid before the demo started (4001 to 4004 among them), at
// "Kassa Foyer" only its own sale of this run.
TEST_F(DemoVenueTest, TodaysCashBookCountsTheDesksSalesOfToday)
{
    LogIn("kassa", 2);
    const int show = ShowNamed("Open repetitie");
    ASSERT_GT(show, 0);
    const int foyerSale = Order(show, {101});
    // The Foyer desk's only sale of this run: one ticket paid 25.0 in cash.
    ASSERT_EQ(Commit(foyerSale, kCashPayment, 2).first, 200);

    const auto [from, to] = TodaysPlayDay();
    std::set<int> listed;
    for (const QJsonValue& row : Call("/GetOrderHistory", {{"fromDateTime", from}, {"toDateTime", to}, {"searchstring", ""},
                                                           {"visitorId", "0"}}).second["orderHistory"].toArray())
        listed.insert(row.toObject()["OrderId"].toInt());
    for (const int id : {4001, 4002, 4003, 4004, foyerSale})
        EXPECT_TRUE(listed.count(id)) << id << " is one of today's sales";

    // What the desks took today per payment type, from the orders themselves.
    std::map<QString, std::map<int, qint64>> expected;
    for (const int id : listed) {
        const QJsonObject order = Call("/GetOrderDetails", {{"orderId", QByteArray::number(id)}}).second;
        const QString desk = order["orderInfo"].toArray().first().toObject()["tilloraName"].toString();
        if (id >= 4001 && id <= 4004)
            EXPECT_EQ(desk, "Kassa Hal") << id;
        for (const QJsonValue& p : order["paymentDetails"].toArray())
            expected[desk][p.toObject()["PaymentTypeId"].toInt()] += qRound64(p.toObject()["Amount"].toDouble() * 100);
    }
    // The Foyer's expected book is 2500 cents of payment type 1 and nothing else.
    EXPECT_EQ(expected["Kassa Foyer"], (std::map<int, qint64>{{1, 2500}}));
    EXPECT_TRUE(expected["Kassa Hal"].count(12)) << "4001's wallet payment";

    for (const auto& [deskId, desk] : {std::pair{1, QStringLiteral("Kassa Hal")}, std::pair{2, QStringLiteral("Kassa Foyer")}}) {
        SCOPED_TRACE(desk.toStdString());
        std::map<int, qint64> booked;
        // The cash book is asked by desk id, 1 for "Kassa Hal" and 2 for "Kassa Foyer", and must
        // equal the totals built from that desk's orders.
        const auto [status, answer] = Call("/OrderedPaymentTypes", {{"fromDateTime", from}, {"toDateTime", to},
                                                                    {"tilloraIdPayments", QByteArray::number(deskId)}});
        ASSERT_EQ(status, 200);
        for (const QJsonValue& p : answer["orderPayments"].toArray())
            booked[p.toObject()["paymentTypeId"].toInt()] += qRound64(p.toObject()["amount"].toDouble() * 100);
        EXPECT_EQ(booked, expected[desk]);
    }
}

// The door's result codes fill in a ticket of 4001 for tonight's show in the Grote Zaal, and 4001's
// morning-concert tickets are for the next concert after they were sold: each a show the programme
// plays on that day, at that hour and in that hall.
TEST_F(DemoVenueTest, TheResultCodesTicketAndTheMorningConcertArePlayingShows)
{
    LogIn("kassa");
    struct TListed { QString Title, Location; QDateTime Start; };
    std::map<int, TListed> programme;
    const QDate today = QDate::currentDate();
    // The programme from yesterday to eight days on, keyed by show id, gives each show's title,
    // location and start for comparison.
    for (const QJsonValue& v : Call("/shows", {{"FromDateTime", today.addDays(-1).toString("yyyy-MM-dd").toLatin1() + "T00:00:00"},
                                               {"ToDateTime", today.addDays(8).toString("yyyy-MM-dd").toLatin1() + "T00:00:00"},
                                               {"SerieId", "0"}}).second["shows"].toArray()) {
        const QJsonObject s = v.toObject();
        programme[s["id"].toInt()] = {s["title"].toString(), s["location"].toString(),
                                      QDateTime::fromString(s["dateTimeStart"].toString(), Qt::ISODate)};
    }
    const QJsonObject order = Call("/GetOrderDetails", {{"orderId", "4001"}}).second;
    const QDateTime paid = QDateTime::fromString(order["orderInfo"].toArray().first().toObject()["TimeDateStamp"].toString(), Qt::ISODate);
    ASSERT_TRUE(paid.isValid());
    int seatedShow = 0, concert = 0;
    for (const QJsonValue& v : order["orderDetails"].toArray()) {
        const QJsonObject l = v.toObject();
        // The line with a room map gives tonight's seated show. The concert line's start must
        // match the programme's start for that show.
        if (l["HasRoommap"].toBool())
            seatedShow = l["ShowId"].toInt();
        if (l["ShowTitle"].toString() == "Ochtendconcert") {
            concert = l["ShowId"].toInt();
            EXPECT_EQ(QDateTime::fromString(l["ShowDateTimeStart"].toString(), Qt::ISODate), programme[concert].Start);
        }
    }
    ASSERT_TRUE(programme.count(concert)) << concert;
    EXPECT_EQ(programme[concert].Title, "Ochtendconcert");
    EXPECT_GT(programme[concert].Start, paid) << "sold before it began";
    for (const auto& [id, s] : programme)
        if (s.Title == "Ochtendconcert")
            EXPECT_FALSE(s.Start > paid && s.Start < programme[concert].Start) << "not the next one: " << id;

    TFakeBackend scan;
    ASSERT_TRUE(scan.Start());
    InstallDemoScanService(scan);
    for (const char* code : {"RESULT-1", "RESULT-13"}) {
        SCOPED_TRACE(code);
        QNetworkRequest request(QUrl(scan.Url(QStringLiteral("/api/barcode/") + QLatin1String(code))));
        request.setRawHeader("m", "demo");
        const QJsonObject ticket = QJsonDocument::fromJson(Send(request).Body).object()["ticketInfo"].toObject();
        const QJsonObject act = ticket["act"].toObject();
        // The door returns the show id as text, which is converted before comparing it with the
        // programme.
        const int showId = act["showId"].toString().toInt();
        EXPECT_EQ(showId, seatedShow) << "tonight's show of 4001";
        ASSERT_TRUE(programme.count(showId)) << showId;
        EXPECT_EQ(act["name"].toString(), programme[showId].Title);
        EXPECT_EQ(act["location"].toString(), programme[showId].Location);
        EXPECT_EQ(QDateTime::fromString(act["dateEvent"].toString(), Qt::ISODate), programme[showId].Start);
        EXPECT_EQ(ticket["transactieId"].toInt(), 4001);
    }
}

// A visitor saved at the desk is found by the search afterwards, by name, by e-mail and by postcode
// typed with or without its space, with the data as saved; one whose e-mail changed is no longer found
// by the old one. The venue's own visitors are found by postcode both ways too.
TEST_F(DemoVenueTest, ASavedVisitorIsFoundByNameEmailAndPostcodeWithOrWithoutItsSpace)
{
    LogIn("kassa");
    const auto save = [&](const QByteArray& id, const QByteArray& first, const QByteArray& last, const QByteArray& email,
                          const QByteArray& postcode) {
        // The fields go percent-encoded in headers, with a "{}" body. id "0" creates a new
        // visitor, and the answer's visitorId returns the id either way.
        const auto [status, answer] = Call("/UpdateVisitor", {{"id", id}, {"firstname", QUrl::toPercentEncoding(first)},
                                                              {"lastname", QUrl::toPercentEncoding(last)},
                                                              {"email", QUrl::toPercentEncoding(email)},
                                                              {"zipcode", QUrl::toPercentEncoding(postcode)}},
                                           "POST", "{}");
        EXPECT_EQ(status, 200);
        return answer["visitorId"].toInt();
    };
    const int lotte = save("0", "Lotte", "Brouwer", "lotte.brouwer@example.org", "7311 ZX");
    ASSERT_GT(lotte, 0);
    const int sem = save("0", "Sem", "Kok", "sem.kok@example.org", "9712AB");
    ASSERT_GT(sem, 0);
    // Saving 1004 again changes that visitor's e-mail. The search then finds 1004 by the new
    // e-mail and nobody by the old one.
    ASSERT_EQ(save("1004", "Bram", "Visser", "b.visser@example.net", "3511 AA"), 1004);

    const auto found = [&](const QString& text) {
        QList<int> ids;
        // Only entries with Id > 0 are kept.
        for (const QJsonValue& v : Call("/GetVisitorsAndOpenOrders", {{"searchstring", QUrl::toPercentEncoding(text)},
                                                                      {"getonlyActualData", "True"}})
                                       .second["visitors"].toArray())
            if (v.toObject()["Id"].toInt() > 0)
                ids << v.toObject()["Id"].toInt();
        return ids;
    };
    struct Case { const char* name; QString text; QList<int> ids; };
    // The expectations make the search ignore case in names and e-mails, and ignore both case and
    // the space in postcodes. A postcode differing in its last letter finds nobody.
    const Case cases[] = {
        {"last name", QStringLiteral("Brouwer"), {lotte}},
        {"whole name", QStringLiteral("lotte brouwer"), {lotte}},
        {"e-mail", QStringLiteral("LOTTE.BROUWER@example.org"), {lotte}},
        {"changed e-mail", QStringLiteral("b.visser@example.net"), {1004}},
        {"old e-mail", QStringLiteral("bram.visser@example.org"), {}},
        {"another visitor", QStringLiteral("Jansen"), {1002}},
        {"postcode as saved", QStringLiteral("7311 ZX"), {lotte}},
        {"postcode without its space", QStringLiteral("7311ZX"), {lotte}},
        {"postcode in lower case", QStringLiteral("7311zx"), {lotte}},
        {"postcode saved without a space, typed with one", QStringLiteral("9712 AB"), {sem}},
        {"another postcode", QStringLiteral("7311 ZY"), {}},
        {"a venue visitor's postcode without its space", QStringLiteral("1234CD"), {1002}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(found(c.text), c.ids);
    }
}

// The README sells a ticket of the open rehearsal: whatever hour the demo is started, it is a show still
// to come, and never while another show plays in its hall.
TEST(DemoVenueProgramme, TheRehearsalIsStillToComeWhateverHourTheDemoStarts)
{
    const Demo::TShowKind* rehearsal = nullptr;
    // The rehearsal is the show kind whose Weekdays reads "today".
    for (const Demo::TShowKind& k : Demo::kShowKinds)
        if (QByteArray(k.Weekdays) == "today")
            rehearsal = &k;
    ASSERT_NE(rehearsal, nullptr);
    const QDate day(2026, 12, 16);   // a Wednesday
    // Starts every 20 minutes through one day, each at 17 seconds past the minute.
    for (int minutes = 0; minutes < 24 * 60; minutes += 20) {
        const QDateTime started(day, QTime(minutes / 60, minutes % 60, 17));
        SCOPED_TRACE(started.toString(Qt::ISODate).toStdString());
        SetDemoClock([started] { return started; });
        // MarkStarted follows each clock change, so the rehearsal's start is derived from that
        // moment.
        Demo::MarkStarted();
        QDateTime start;
        // The day and the next are tried, and the rehearsal must play on exactly one of them.
        for (int d = 0; d <= 1; ++d)
            if (Demo::PlaysOn(*rehearsal, day.addDays(d))) {
                EXPECT_FALSE(start.isValid()) << "it plays once";
                start = Demo::ShowStart(day.addDays(d), *rehearsal);
            }
        ASSERT_TRUE(start.isValid());
        // The rehearsal starts more than 20 minutes and at most 6 hours after the demo started.
        EXPECT_GT(start, started.addSecs(20 * 60)) << "still to come when the cashier reaches it";
        EXPECT_LE(start, started.addSecs(6 * 3600)) << "and the same evening at the latest";
        const QDateTime end = start.addSecs(60 * rehearsal->Minutes);
        for (const Demo::TShowKind& other : Demo::kShowKinds) {
            if (&other == rehearsal || other.LocationId != rehearsal->LocationId)
                continue;
            for (int d = -1; d <= 1; ++d) {
                if (!Demo::PlaysOn(other, day.addDays(d)))
                    continue;
                // Other shows in the same location, from the day before to the day after, are
                // padded by 10 minutes before their start. The rehearsal must lie wholly before or
                // after each of them.
                const QDateTime otherStart = Demo::ShowStart(day.addDays(d), other).addSecs(-10 * 60);
                const QDateTime otherEnd = Demo::ShowStart(day.addDays(d), other).addSecs(60 * other.Minutes);
                EXPECT_TRUE(end <= otherStart || start >= otherEnd) << other.Title;
            }
        }
    }
    // The demo clock is reset and MarkStarted called again, so later tests do not keep the last
    // moment tried here.
    SetDemoClock({});
    Demo::MarkStarted();
}
