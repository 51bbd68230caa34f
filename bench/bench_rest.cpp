// 200 small sequential requests through a REST table (queue, worker thread, result, log lines, table
// fill, broadcast) against 200 plain libcurl requests to the same route of the fake back end, with the
// same headers and the same connection policy (a fresh TLS connection per exchange, sessions resumed),
// measured side by side in one run: that ratio is the cost of the table machinery itself (aim: at most
// 1.3). A third side, plain QNetworkAccessManager on one kept-alive connection, shows what sending
// every exchange at most once (a connection of its own) costs against the old transport.
#include "BenchSupport.h"
#include "core/TlsTrust.h"
#include "core/ZelkoraRest.h"
#include "tests/fakes/FakeBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QNetworkReply>

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRequests = 200;
const char* kAnswer = R"([{"Id":1,"Name":"Zaal 1","Capacity":120},{"Id":2,"Name":"Zaal 2","Capacity":80}])";

// Runs kRequests exchanges one after the other and returns the milliseconds they took. `start` sends
// one request and calls its argument with whether the answer was good.
double RunSequential(const char* name, const std::function<void(std::function<void(bool)>)>& start)
{
    QEventLoop loop;
    int left = kRequests;
    int failures = 0;
    std::function<void()> next = [&] {
        start([&](bool ok) {
            failures += !ok;
            if (--left == 0)
                loop.quit();
            else
                next();
        });
    };
    QElapsedTimer timer;
    timer.start();
    next();
    loop.exec();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (failures)
        std::fprintf(stderr, "%s: %d failed requests\n", name, failures);
    return ms;
}

double RunRestTables(TRESTClient& client)
{
    TZKRestFDMemTable table;
    table.RestRequest()->SetClient(&client);
    table.RestRequest()->Resource = QStringLiteral("GetRooms");
    table.AddField(QStringLiteral("Id"), TFieldKind::Integer);
    table.AddField(QStringLiteral("Name"), TFieldKind::String, 50);
    table.AddField(QStringLiteral("Capacity"), TFieldKind::Integer);
    table.RestRequestParams().AddHeader(QStringLiteral("ShowId"), QStringLiteral("12"));

    return RunSequential("REST tables", [&](std::function<void(bool)> done) {
        table.RestRequestExecuteAsync(
            [&, done](const TServerResult& r) { done(!r.HasError() && table.RecordCount() == 2); });
    });
}

double RunPlain(TRESTClient& client, QNetworkAccessManager& manager)
{
    // The same request content as the table sends: Accept values, user agent, default headers.
    QNetworkRequest request(QUrl(client.BaseURL + QStringLiteral("/GetRooms")));
    request.setRawHeader("Accept", client.Accept.toUtf8());
    request.setRawHeader("Accept-Charset", client.AcceptCharset.toUtf8());
    request.setHeader(QNetworkRequest::UserAgentHeader, client.UserAgent);
    for (const auto& p : client.Params())
        request.setRawHeader(p.Name.toLatin1(), p.Value.isEmpty() ? QByteArray("") : p.Value.toUtf8());
    request.setRawHeader("ShowId", "12");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The program's TLS policy: verification on, at least TLS 1.2, the system CAs plus the added ones.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    request.setSslConfiguration(ssl);
    request.setTransferTimeout(30000);
    return RunSequential("plain", [&](std::function<void(bool)> done) {
        QNetworkReply* reply = manager.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
            reply->deleteLater();
            done(reply->error() == QNetworkReply::NoError && !QJsonDocument::fromJson(reply->readAll()).isNull());
        });
    });
}

// Plain libcurl, the same requests the table sends, on the calling thread.
double RunPlainCurl(TRESTClient& client, CURLSH* share)
{
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("Accept: " + client.Accept.toStdString()).c_str());
    headers = curl_slist_append(headers, ("Accept-Charset: " + client.AcceptCharset.toStdString()).c_str());
    for (const auto& p : client.Params())
        headers = curl_slist_append(headers, (p.Name.toStdString() + (p.Value.isEmpty() ? ";" : ": " + p.Value.toStdString())).c_str());
    headers = curl_slist_append(headers, "ShowId: 12");
    const std::string url = (client.BaseURL + QStringLiteral("/GetRooms")).toStdString();
    const std::string ca = TFakeBackend::CaFile();
    const std::string agent = client.UserAgent.toStdString();
    int failures = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kRequests; ++i) {
        std::string body;
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
        curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char* d, size_t n, size_t m, void* u) {
            static_cast<std::string*>(u)->append(d, n * m);
            return n * m;
        });
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        const CURLcode rc = curl_easy_perform(easy);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(easy);
        failures += rc != CURLE_OK || status != 200 || QJsonDocument::fromJson(QByteArray::fromStdString(body)).isNull();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    curl_slist_free_all(headers);
    if (failures)
        std::fprintf(stderr, "plain libcurl: %d failed requests\n", failures);
    return ms;
}


} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile()));
    TFakeBackend backend;
    if (!backend.Start()) {
        std::fprintf(stderr, "the fake back end did not start (certificates in %s?)\n", TFakeBackend::CertDir().c_str());
        return 1;
    }
    backend.On("GET", "/api/GetRooms", TFakeAnswer::Json(kAnswer));

    TRESTClient client;
    client.BaseURL = backend.BaseUrl() + QStringLiteral("/api");

    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLSH* share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);

    // Warm up the connection and TLS session, then alternate so drift hits every side alike.
    RunPlainCurl(client, share);
    QNetworkAccessManager manager;   // one for every run, as a program keeps it
    RunPlain(client, manager);
    RunRestTables(client);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    std::vector<double> rest, curl, qnam;
    for (int round = 0; round < rounds; ++round) {
        curl.push_back(RunPlainCurl(client, share));
        rest.push_back(RunRestTables(client));
        qnam.push_back(RunPlain(client, manager));
    }
    const double r = Median(rest), c = Median(curl), q = Median(qnam);
    std::printf("%d sequential requests, median of %d rounds: REST tables %.1f ms, plain libcurl (same policy) %.1f ms, "
                "ratio %.2f\n", kRequests, rounds, r, c, r / c);
    std::printf("against plain QNetworkAccessManager on a kept-alive connection %.1f ms: ratio %.2f\n", q, r / q);
    curl_share_cleanup(share);
    return 0;
}
