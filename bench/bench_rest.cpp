// 200 small sequential requests through a REST table (queue, result, log lines, table fill, broadcast)
// against 200 plain QNetworkAccessManager requests to the same route of the fake back end, measured
// side by side in one run. Prints the ratio; the aim is at most 1.3. The plain requests carry the same
// headers, so the ratio is the cost of the table machinery itself.
#include "core/TlsTrust.h"
#include "core/ZelkoraRest.h"
#include "tests/fakes/FakeBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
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

double RunPlain(TRESTClient& client)
{
    QNetworkAccessManager& manager = *client.Manager();
    // The same request content as the table sends: Accept values, user agent, default headers.
    QNetworkRequest request(QUrl(client.BaseURL + QStringLiteral("/GetRooms")));
    request.setRawHeader("Accept", client.Accept.toUtf8());
    request.setRawHeader("Accept-Charset", client.AcceptCharset.toUtf8());
    request.setHeader(QNetworkRequest::UserAgentHeader, client.UserAgent);
    for (const auto& p : client.Params())
        request.setRawHeader(p.Name.toLatin1(), p.Value.isEmpty() ? QByteArray("") : p.Value.toUtf8());
    request.setRawHeader("ShowId", "12");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setSslConfiguration(client.SslConfiguration());
    request.setTransferTimeout(30000);
    return RunSequential("plain", [&](std::function<void(bool)> done) {
        QNetworkReply* reply = manager.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
            reply->deleteLater();
            done(reply->error() == QNetworkReply::NoError && !QJsonDocument::fromJson(reply->readAll()).isNull());
        });
    });
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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

    // Warm up the connection and TLS session, then alternate so drift hits both sides alike.
    RunPlain(client);
    RunRestTables(client);
    std::vector<double> rest, plain;
    for (int round = 0; round < 15; ++round) {
        plain.push_back(RunPlain(client));
        rest.push_back(RunRestTables(client));
    }
    const double r = Median(rest), p = Median(plain);
    std::printf("%d sequential requests: REST tables %.1f ms, plain QNetworkAccessManager %.1f ms, ratio %.2f\n",
                kRequests, r, p, r / p);
    return 0;
}
