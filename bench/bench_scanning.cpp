// Door scanning: 200 scans against a fake barcode-scan service, each timed from the Enter key in the
// scanning window to the result panel shown and laid out with its detail rows, interleaved with 200
// plain QNetworkAccessManager GETs of the same paths whose JSON is read. Each answer differs (the
// ticket's title, buyer and seat follow the code). Medians of both sides and their ratio (aim: at most
// 2), and the slowest scan. A third side, QNetworkAccessManager with a fresh connection per GET, shows
// what the scan road's connection of its own per exchange costs.
#include "BenchSupport.h"
#include "core/TlsTrust.h"
#include "tests/fakes/FakeBackend.h"
#include "ui/uFormBase.h"
#include "visitors/scanning/BarcodeScanClient.h"
#include "visitors/scanning/uFormScanning.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QKeyEvent>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kScans = 200;

std::string AnswerFor(const std::string& code)
{
    const QString c = QString::fromStdString(code);
    const int n = c.mid(5).toInt();
    const QJsonObject ticket{
        {"act", QJsonObject{{"name", QStringLiteral("Voorstelling %1").arg(n % 17)}, {"location", "Grote Zaal"},
                            {"doorsOpen", "2026-12-14T19:30:00Z"}, {"doorsClosed", "2026-12-14T22:30:00Z"}}},
        {"seating", QJsonObject{{"section", "Zaal"}, {"category", QStringLiteral("Rang %1").arg(n % 3 + 1)},
                                {"row", QString::number(n % 20 + 1)}, {"seat", QString::number(n % 30 + 1)}}},
        {"buyerName", QStringLiteral("Bezoeker %1").arg(n)}, {"ticketTypeName", "Volwassene"},
        {"transactieId", 4000 + n}, {"ticketID", 80000 + n}};
    const QJsonObject reply{{"processingResult", 1}, {"outputForScanner", c}, {"ticketInfo", ticket},
                            {"scanShowSummary", QStringLiteral("Scan status show: %1/120").arg(n % 120)}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
}


// Waits without polling delays: every event wakes the loop.
void WaitUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double PlainGet(QNetworkAccessManager& manager, const QString& url, bool freshConnection)
{
    QElapsedTimer timer;
    timer.start();
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("m", "bench");
    request.setRawHeader("d", "Tillora");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("ZK RESTClient/1.0"));
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(ssl.caCertificates() + QSslCertificate::fromPath(QString::fromStdString(TFakeBackend::CaFile())));
    request.setSslConfiguration(ssl);
    if (freshConnection)
        request.setRawHeader("Connection", "close");
    QNetworkReply* reply = manager.get(request);
    bool finished = false;
    QObject::connect(reply, &QNetworkReply::finished, [&] { finished = true; });
    WaitUntil([&] { return finished; });
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    if (reply->error() != QNetworkReply::NoError || doc.object().value("processingResult").toInt() != 1)
        std::fprintf(stderr, "plain GET failed: %s\n", qPrintable(reply->errorString()));
    reply->deleteLater();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile()));

    TFakeBackend scan;
    scan.OnPrefix("GET", "/api/barcode/", [](const TFakeRequest& r) {
        return TFakeAnswer::Json(AnswerFor(r.Path.substr(std::string("/api/barcode/").size())));
    });
    if (!scan.Start()) {
        std::fprintf(stderr, "cannot start the fake scan service\n");
        return 1;
    }
    TfrmScanning::BaseUrlOverride = scan.Url(QStringLiteral("/api"));

    TFormBase host;
    host.resize(1400, 900);
    host.show();
    QCoreApplication::processEvents();
    auto* window = TFormBase::ChildForm<TfrmScanning>(&host);
    window->show();
    window->ScanClient()->SetMember(QStringLiteral("bench"));
    QNetworkAccessManager kept;
    QNetworkAccessManager fresh;

    std::vector<double> scans, plain, plainFresh;
    // A few of each first, so that neither side pays for first use.
    for (int i = -5; i < kScans; ++i) {
        const QString code = QStringLiteral("BENCH%1").arg(i + 1000);
        QElapsedTimer timer;
        timer.start();
        // The scanner has typed the code; it ends it with Enter.
        window->_lblBarcodeValue->setText(code);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(window->_lblBarcodeValue, &press);
        QCoreApplication::sendEvent(window->_lblBarcodeValue, &release);
        WaitUntil([&] { return window->_tblStatusValue->isVisible() && window->lblOutputForScanner->text() == code; });
        // Laid out with its rows, as the cashier sees it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        window->repaint();
        const double scanMs = double(timer.nsecsElapsed()) / 1e6;
        const QString url = scan.Url(QStringLiteral("/api/barcode/") + code);
        const double plainMs = PlainGet(kept, url, false);
        const double freshMs = PlainGet(fresh, url, true);
        if (i < 0)
            continue;
        if (window->DetailRows().size() != 9)
            std::fprintf(stderr, "scan %d shows %lld rows\n", i, (long long)window->DetailRows().size());
        scans.push_back(scanMs);
        plain.push_back(plainMs);
        plainFresh.push_back(freshMs);
    }
    const double s = Median(scans), p = Median(plain), f = Median(plainFresh);
    std::printf("door scanning, %d scans interleaved with plain GETs (medians)\n", kScans);
    std::printf("  scan (Enter to laid-out panel): %8.3f ms\n", s);
    std::printf("  plain QNAM GET + JSON read    : %8.3f ms   ratio %.2f\n", p, s / p);
    std::printf("  plain QNAM, fresh connection  : %8.3f ms   ratio %.2f\n", f, s / f);
    std::printf("  slowest scan                  : %8.3f ms\n", *std::max_element(scans.begin(), scans.end()));
    window->Close();
    scan.Stop();
    return 0;
}
