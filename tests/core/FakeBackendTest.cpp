// The fakes other tests rely on: what the fake back end records and answers, the raw TCP
// printer and the fake print queue command.
#include "core/TlsTrust.h"
#include "tests/fakes/DemoVenue.h"
#include "tests/fakes/FakeBackend.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {

struct TReplyOutcome {
    QNetworkReply::NetworkError Error = QNetworkReply::NoError;
    int Status = 0;
    QByteArray Body;
    QByteArray ContentEncoding;
};

class FakeBackendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile())); }
    void SetUp() override { ASSERT_TRUE(fBackend.Start()); }

    TReplyOutcome Send(QNetworkRequest request, const QByteArray& verb = "GET", const QByteArray& body = {},
                       int timeoutMs = 10000)
    {
        request.setTransferTimeout(timeoutMs);
        QNetworkReply* reply = fNam.sendCustomRequest(request, verb, body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(15000);
        TReplyOutcome out;
        out.Error = reply->error();
        out.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->isOpen())
            out.Body = reply->readAll();
        out.ContentEncoding = reply->rawHeader("Content-Encoding");
        delete reply;
        return out;
    }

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
    const TReplyOutcome out = Send(request, "POST", R"({"x":"é"})");
    ASSERT_EQ(out.Error, QNetworkReply::NoError);
    ASSERT_EQ(fBackend.RequestCount(), 1u);

    const TFakeRequest r = fBackend.LastRequest();
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Path, "/api/Loginmember");
    EXPECT_EQ(r.Query, "a=1&b=%2F");
    EXPECT_EQ(r.Body, R"({"x":"é"})");
    std::vector<std::string> ours;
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
    EXPECT_EQ(r.Header("TILLORAID"), "v-TilloraId");
    EXPECT_TRUE(r.HasHeader("host"));
    EXPECT_FALSE(r.HasHeader("UserPW"));
}

TEST_F(FakeBackendTest, AnswersAsRouted)
{
    fBackend.OnPrefix("", "/api/", TFakeAnswer::Text("prefix"));
    fBackend.On("GET", "/api/shows", TFakeAnswer::Json("[1]"));
    fBackend.On("GET", "/api/shows", TFakeAnswer::Json("[2]"));           // the later route wins
    fBackend.On("GET", "/api/zipped", [](const TFakeRequest& r) {
        TFakeAnswer a = TFakeAnswer::Json(R"({"path":")" + r.Path + R"("})", 201);
        a.Gzip = true;
        return a;
    });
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
        const TReplyOutcome out = Send(Request(c.path), c.verb);
        EXPECT_EQ(out.Status, c.status);
        EXPECT_EQ(out.Body, c.body);
        EXPECT_EQ(out.ContentEncoding, c.encoding);
    }
}

TEST_F(FakeBackendTest, DropsAndDelaysAnswers)
{
    fBackend.On("GET", "/drop", TFakeAnswer::Dropped());
    TFakeAnswer slow = TFakeAnswer::Json("{}");
    slow.Delay = std::chrono::milliseconds(3000);
    fBackend.On("GET", "/slow", slow);

    const TReplyOutcome dropped = Send(Request("/drop"));
    EXPECT_EQ(dropped.Error, QNetworkReply::RemoteHostClosedError);
    EXPECT_EQ(dropped.Status, 0);

    const auto started = std::chrono::steady_clock::now();
    const TReplyOutcome late = Send(Request("/slow"), "GET", {}, 300);
    EXPECT_NE(late.Error, QNetworkReply::NoError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));

    // Stop() does not wait out a pending delay.
    fBackend.ClearRequests();
    QNetworkReply* pending = fNam.get(Request("/slow"));
    ASSERT_TRUE(fBackend.WaitForRequests(1));
    const auto stopping = std::chrono::steady_clock::now();
    fBackend.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::milliseconds(2000));
    QSignalSpy finished(pending, &QNetworkReply::finished);
    if (!pending->isFinished())
        finished.wait(5000);
    EXPECT_NE(pending->error(), QNetworkReply::NoError);
    delete pending;
}

TEST(FakeTcpPrinter, KeepsTheBytesOfEachConnection)
{
    TFakeTcpPrinter printer;
    ASSERT_TRUE(printer.Start());
    const QByteArray jobs[] = {QByteArray("<RC10,10><F3>Zaal 1\x0c", 20), QByteArray("\x00\x01\xff" "binary", 9)};
    for (const QByteArray& job : jobs) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(printer.Port()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(job);
        ASSERT_TRUE(socket.waitForBytesWritten(5000));
        socket.disconnectFromHost();
    }
    ASSERT_TRUE(printer.WaitForClosed(2));
    const auto got = printer.Connections();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], jobs[0].toStdString());
    EXPECT_EQ(got[1], jobs[1].toStdString());
}

TEST(FakeLp, RecordsArgumentsAndJobAndExitsAsTold)
{
    TFakeLp lp;
    QTemporaryDir dir;
    const QString file = dir.filePath("job.txt");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<p>ticket one\n");
    }
    QProcess ok;
    ok.start("lp", {"-d", "BOCA printer", "-o", "raw", file});
    ASSERT_TRUE(ok.waitForFinished(5000));
    EXPECT_EQ(ok.exitCode(), 0);
    EXPECT_TRUE(ok.readAllStandardOutput().startsWith("request id is fake-1"));

    lp.SetExitCode(3);
    QProcess refused;
    refused.start("lp", {"-d", "gone"});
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
    EXPECT_EQ(bad["notification"].toInt(), 5);

    auto [memberStatus, member] = call("/Loginmember", {{"m", "Demo"}, {"pw", "xxxxxgeheimxxxxx"}});
    ASSERT_EQ(memberStatus, 200);
    const QByteArray bearer = "Bearer " + member["clientMemberEnt"].toObject()["Token"].toString().toLatin1();
    ASSERT_GT(bearer.size(), 20);
    EXPECT_EQ(member["tilloras"].toArray().size(), 2);

    EXPECT_EQ(call("/LoginAccount", {{"Username", "kassa"}, {"UserPW", "xxxxxgeheimxxxxx"}, {"TilloraId", "1"}}).first, 401);
    auto [accountStatus, account] = call("/LoginAccount", {{"Authorization", bearer}, {"Username", "Kassa"}, {"UserPW", "xxxxxgeheimxxxxx"}, {"TilloraId", "1"}});
    ASSERT_EQ(accountStatus, 200);
    EXPECT_EQ(account["account"].toObject()["roles"].toArray().first().toObject()["Rol"].toString(), "Sale");

    const QJsonObject context = call("/PreLoad", {{"Authorization", bearer}}).second["context"].toObject();
    for (const char* root : {"barcodePreChars", "tilloraProducts", "genres", "locations", "paymentTypes", "visitorCharacteristic",
                             "series", "timeSlots", "genders", "capacityGroups", "passProducts", "externalPinTerminals"})
        EXPECT_TRUE(context[root].isArray()) << root;

    const QDate today = QDate::currentDate();
    const QByteArray from = today.toString("yyyy-MM-dd").toLatin1() + "T03:00:00.000Z";
    const QByteArray to = today.addDays(1).toString("yyyy-MM-dd").toLatin1() + "T03:00:00.000Z";
    const QJsonArray shows = call("/shows", {{"Authorization", bearer}, {"FromDateTime", from}, {"ToDateTime", to}, {"SerieId", "0"}}).second["shows"].toArray();
    ASSERT_FALSE(shows.isEmpty());
    int showId = 0;
    for (const QJsonValue& show : shows)
        if (show.toObject()["capacity"].toInt() >= 2 && showId == 0)
            showId = show.toObject()["id"].toInt();
    ASSERT_GT(showId, 0);
    const QJsonObject status = call("/ShowStatus", {{"Authorization", bearer}, {"ShowId", QByteArray::number(showId)}}).second;
    ASSERT_FALSE(status["ticketTypes"].toArray().isEmpty());
    const QJsonObject type = status["ticketTypes"].toArray().first().toObject();

    const QJsonObject item{{"OrderId", 0}, {"Count", 2}, {"TicketTypeId", type["TicketTypeId"]}, {"RankId", type["RankId"]}, {"ShowId", showId}};
    auto [addStatus, added] = call("/AddOrderItem", {{"Authorization", bearer}, {"TilloraMode", "VerkopenNormaal"}}, "POST",
                                   QJsonDocument(item).toJson(QJsonDocument::Compact));
    ASSERT_EQ(addStatus, 200);
    const int orderId = added["orderDetails"].toArray().first().toObject()["OrderId"].toInt();
    ASSERT_GT(orderId, 0);

    auto [commitStatus, committed] = call("/CommitOrder", {{"Authorization", bearer}, {"orderId", QByteArray::number(orderId)}}, "POST", "[]");
    ASSERT_EQ(commitStatus, 200);
    EXPECT_EQ(committed["OrderId"].toInt(), orderId);
    EXPECT_EQ(committed["ClientPrintLineA"].toString().count("<p>"), 2);
    EXPECT_EQ(call("/CommitOrder", {{"Authorization", bearer}, {"orderId", QByteArray::number(orderId)}}, "POST", "[]").first, 409);
}
