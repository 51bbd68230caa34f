// Door scanning: 200 scans against a fake barcode-scan service, each timed from the Enter key in the
// scanning window to the result panel laid out with its detail rows and painted, interleaved with 200
// plain scans of the same codes: a plain window with a panel of labels, one libcurl GET per scan, its
// JSON read into the labels, the panel laid out and painted. Each answer differs (the ticket's title,
// buyer and seat follow the code). Both sides trust the fake service's CA next to the system's, loaded
// once before the timing, and follow the scan road's connection policy: a TLS connection of its own per
// exchange, sessions resumed. Prints the medians, the spread of the runs and the ratio (aim: at most 1.5).
//
// A scan changes the panel, nothing else of either window, so each side ends by painting its panel.
// Every other scan, printed apart for reference, ends by painting each whole window instead: that adds
// the scanning window's toolbar, bottom bar, buttons and rounded frame, which the plain window has not.
//
// Run it unpinned (no taskset): the fake service answers from threads of this process, and on one
// processor the scan road's worker, the window and the service take turns with each other.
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
#include <QKeyEvent>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <QHBoxLayout>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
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

// The plain side's window: the scan window's size, a column for the scanner's field at the left and the
// result panel at the right with its title lines and the nine detail rows, made once.
struct TPlainScanWindow
{
    QWidget Window;
    QFrame* Panel = nullptr;
    QLabel* Output = nullptr;
    QLabel* Title = nullptr;
    QLabel* SubTitle = nullptr;
    std::vector<std::pair<QLabel*, QLabel*>> Rows;

    TPlainScanWindow()
    {
        auto* columns = new QHBoxLayout(&Window);
        columns->setContentsMargins(10, 59, 10, 70);
        columns->setSpacing(20);
        auto* left = new QWidget;
        left->setFixedWidth(320);
        auto* leftColumn = new QVBoxLayout(left);
        leftColumn->addWidget(new QLabel(QStringLiteral("Inscannen:")));
        leftColumn->addWidget(new QLineEdit);
        leftColumn->addStretch(1);
        columns->addWidget(left);
        Panel = new QFrame;
        Panel->setAutoFillBackground(true);
        QPalette colours = Panel->palette();
        colours.setColor(QPalette::Window, QColor(0x2b, 0xb9, 0x10));
        colours.setColor(QPalette::WindowText, Qt::white);
        Panel->setPalette(colours);
        auto* panel = new QVBoxLayout(Panel);
        panel->setContentsMargins(30, 20, 30, 20);
        panel->setSpacing(10);
        Output = new QLabel;
        Output->setWordWrap(true);
        panel->addWidget(Output);
        Title = new QLabel;
        QFont titleFont = Title->font();
        titleFont.setBold(true);
        titleFont.setPointSizeF(titleFont.pointSizeF() * 2.4);
        Title->setFont(titleFont);
        Title->setWordWrap(true);
        panel->addWidget(Title);
        SubTitle = new QLabel;
        QFont subFont = SubTitle->font();
        subFont.setPointSizeF(subFont.pointSizeF() * 1.5);
        SubTitle->setFont(subFont);
        panel->addWidget(SubTitle);
        for (int i = 0; i < 9; ++i) {
            auto* row = new QWidget;
            row->setFixedHeight(36);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            auto* name = new QLabel;
            name->setFixedWidth(180);
            auto* value = new QLabel;
            QFont bold = value->font();
            bold.setBold(true);
            bold.setPointSizeF(bold.pointSizeF() * 1.3);
            value->setFont(bold);
            h->addWidget(name);
            h->addWidget(value, 1);
            panel->addWidget(row);
            Rows.emplace_back(name, value);
        }
        panel->addStretch(1);
        columns->addWidget(Panel, 1);
        Panel->hide();
    }

    void Show(const QJsonObject& reply)
    {
        const QJsonObject ticket = reply.value("ticketInfo").toObject();
        const QJsonObject act = ticket.value("act").toObject();
        const QJsonObject seating = ticket.value("seating").toObject();
        Output->setText(reply.value("outputForScanner").toString());
        Title->setText(QStringLiteral("Kaartje is correct"));
        SubTitle->setText(ticket.value("ticketTypeName").toString());
        const std::pair<const char*, QString> rows[] = {
            {"Voorstelling", act.value("name").toString()},       {"Locatie", act.value("location").toString()},
            {"Periode", act.value("doorsOpen").toString() + QStringLiteral(" - ") + act.value("doorsClosed").toString()},
            {"Sectie", seating.value("section").toString()},      {"Rang", seating.value("category").toString()},
            {"Rij", seating.value("row").toString()},             {"Stoel", seating.value("seat").toString()},
            {"Koper", ticket.value("buyerName").toString()},      {"Transactie", QString::number(ticket.value("transactieId").toInt())},
        };
        for (size_t i = 0; i < Rows.size(); ++i) {
            Rows[i].first->setText(QString::fromUtf8(rows[i].first));
            Rows[i].second->setText(rows[i].second);
        }
        Panel->show();
    }
};

// The plain side's transfer: one easy handle for the run (it keeps the loaded CA store), a connection
// of its own per exchange, TLS sessions shared and resumed, as the scan road does.
class TPlainCurl
{
public:
    TPlainCurl(const std::string& caFile)
    {
        fShare = curl_share_init();
        curl_share_setopt(fShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(fShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        fEasy = curl_easy_init();
        fHeaders = curl_slist_append(fHeaders, "m: bench");
        fHeaders = curl_slist_append(fHeaders, "d: Tillora");
        curl_easy_setopt(fEasy, CURLOPT_HTTPHEADER, fHeaders);
        curl_easy_setopt(fEasy, CURLOPT_USERAGENT, "ZK RESTClient/1.0");
        curl_easy_setopt(fEasy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
        curl_easy_setopt(fEasy, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(fEasy, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(fEasy, CURLOPT_CA_CACHE_TIMEOUT, 3600L);
        curl_easy_setopt(fEasy, CURLOPT_SHARE, fShare);
        curl_easy_setopt(fEasy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(fEasy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(fEasy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(fEasy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(fEasy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(fEasy, CURLOPT_PROXY, "");
        curl_easy_setopt(fEasy, CURLOPT_WRITEFUNCTION, +[](char* d, size_t n, size_t m, void* u) {
            static_cast<QByteArray*>(u)->append(d, qsizetype(n * m));
            return n * m;
        });
        curl_easy_setopt(fEasy, CURLOPT_WRITEDATA, &fBody);
    }
    ~TPlainCurl()
    {
        curl_easy_cleanup(fEasy);
        curl_slist_free_all(fHeaders);
        curl_share_cleanup(fShare);
    }
    QJsonObject Get(const std::string& url)
    {
        fBody.clear();
        curl_easy_setopt(fEasy, CURLOPT_URL, url.c_str());
        const CURLcode rc = curl_easy_perform(fEasy);
        long status = 0;
        curl_easy_getinfo(fEasy, CURLINFO_RESPONSE_CODE, &status);
        const QJsonObject reply = QJsonDocument::fromJson(fBody).object();
        if (rc != CURLE_OK || status != 200 || reply.value("processingResult").toInt() != 1)
            std::fprintf(stderr, "plain GET failed: %s (%ld)\n", curl_easy_strerror(rc), status);
        return reply;
    }

private:
    CURLSH* fShare = nullptr;
    CURL* fEasy = nullptr;
    curl_slist* fHeaders = nullptr;
    QByteArray fBody;
};

// The system's CAs and the fake service's, in one file: the trust the program has.
std::string TrustFile(QTemporaryFile& file)
{
    const char* system = nullptr;
    CURL* probe = curl_easy_init();
    curl_easy_getinfo(probe, CURLINFO_CAINFO, &system);
    std::stringstream all;
    if (system)
        all << std::ifstream(system).rdbuf();
    curl_easy_cleanup(probe);
    all << '\n' << std::ifstream(TFakeBackend::CaFile()).rdbuf();
    file.open();
    file.write(QByteArray::fromStdString(all.str()));
    file.close();
    return file.fileName().toStdString();
}

void PrintSpread(const char* name, std::vector<double> v, const char* unit)
{
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[size_t(q * double(v.size() - 1) + 0.5)]; };
    std::printf("  %-34s median %7.3f %-2s   quartiles %7.3f .. %7.3f   10%%..90%% %7.3f .. %7.3f   min %7.3f max %7.3f\n",
                name, at(0.5), unit, at(0.25), at(0.75), at(0.1), at(0.9), v.front(), v.back());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile()));
    QTemporaryFile trust;
    TPlainCurl plainCurl(TrustFile(trust));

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
    TPlainScanWindow plainWindow;
    plainWindow.Window.resize(1400, 900);
    plainWindow.Window.show();
    QCoreApplication::processEvents();

    struct TPass
    {
        std::vector<double> Scans, Plain, Ratios;
    };
    // One scan in the window, from Enter to the panel painted (or the whole window).
    const auto scanOnce = [&](const QString& code, bool whole) {
        QElapsedTimer timer;
        timer.start();
        // The scanner has typed the code; it ends it with Enter.
        window->_lblBarcodeValue->setText(code);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(window->_lblBarcodeValue, &press);
        QCoreApplication::sendEvent(window->_lblBarcodeValue, &release);
        WaitUntil([&] { return window->_tblStatusValue->isVisible() && window->lblOutputForScanner->text() == code; });
        // Laid out with its rows and painted, as the cashier sees it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (whole)
            window->repaint();
        else
            window->_tblStatusValue->repaint();
        return double(timer.nsecsElapsed()) / 1e6;
    };
    // The same code the plain way.
    const auto plainOnce = [&](const QString& code, bool whole) {
        QElapsedTimer timer;
        timer.start();
        plainWindow.Show(plainCurl.Get(scan.Url(QStringLiteral("/api/barcode/") + code).toStdString()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (whole)
            plainWindow.Window.repaint();
        else
            plainWindow.Panel->repaint();
        return double(timer.nsecsElapsed()) / 1e6;
    };

    // The two endings take turns scan by scan, and so does which side goes first: a side that always
    // followed the other would always meet the fake service still closing the other's connection.
    TPass panels, windows;
    // A few of each first, outside the timing: neither side pays for first use.
    for (int i = -12; i < 2 * kScans; ++i) {
        const bool whole = (i & 1) != 0;
        const bool plainFirst = (i & 2) != 0;
        TPass& pass = whole ? windows : panels;
        const QString code = QStringLiteral("BENCH%1").arg(i + 1000);
        double plainMs = 0;
        if (plainFirst)
            plainMs = plainOnce(code, whole);
        const double scanMs = scanOnce(code, whole);
        if (!plainFirst)
            plainMs = plainOnce(code, whole);
        if (i < 0)
            continue;
        if (window->DetailRows().size() != 9)
            std::fprintf(stderr, "scan %d shows %lld rows\n", i, (long long)window->DetailRows().size());
        pass.Scans.push_back(scanMs);
        pass.Plain.push_back(plainMs);
        pass.Ratios.push_back(scanMs / plainMs);
    }

    std::printf("door scanning, %d scans interleaved with %d plain scans (Enter to the panel laid out and painted on both "
                "sides, either side first by turns; trust loaded once before the timing; a connection of its own per exchange on both sides)\n",
                kScans, kScans);
    PrintSpread("scan (Enter to painted panel):", panels.Scans, "ms");
    PrintSpread("plain (libcurl, labels, painted):", panels.Plain, "ms");
    PrintSpread("ratio scan / plain, scan by scan:", panels.Ratios, "");
    std::printf("for reference, the scans in between, which paint each whole window, not its panel:\n");
    PrintSpread("scan, whole window painted:", windows.Scans, "ms");
    PrintSpread("plain, whole window painted:", windows.Plain, "ms");
    std::printf("  whole windows, median scan / median plain: %.2f\n", Median(windows.Scans) / Median(windows.Plain));
    std::printf("scanning ratio (median scan / median plain): %.2f\n", Median(panels.Scans) / Median(panels.Plain));
    window->Close();
    scan.Stop();
    return 0;
}
