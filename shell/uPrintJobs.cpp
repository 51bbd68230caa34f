#include "shell/uPrintJobs.h"

#include "core/uPrtRaw.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

// Jobs handed on and not yet reported back.
int& OutstandingJobs()
{
    static int count = 0;
    return count;
}

// The raw-printing routines run each printer's jobs one after the other on a worker thread and report
// on the main thread; this only keeps count and passes the outcome on.
Helpers::TRawPrintDone Reporter(TRawPrintDone done)
{
    ++OutstandingJobs();
    return [done = std::move(done)](const Helpers::TRawPrintResult& result) {
        --OutstandingJobs();
        if (done)
            done({result.Ok, result.Ok ? QString() : result.ErrorText, !result.Ok && result.CutOff});
    };
}

} // namespace

TRawPrintTarget TRawPrintTarget::Network(const QString& host, const QString& port, bool splitPages)
{
    TRawPrintTarget t;
    t.Route = TRoute::rpNetwork;
    t.Host = host;
    t.Port = port;
    t.SplitPages = splitPages;
    return t;
}

TRawPrintTarget TRawPrintTarget::Queue(const QString& printerName, int printerType, int number)
{
    TRawPrintTarget t;
    t.Route = TRoute::rpQueue;
    t.PrinterName = printerName;
    t.PrinterType = printerType;
    t.Number = number;
    return t;
}

QString TRawPrintTarget::Key() const
{
    if (Route == TRoute::rpNetwork)
        return QStringLiteral("tcp:") + Host.trimmed() + u':' + Port.trimmed();
    return QStringLiteral("queue:") + PrinterName.toLower();
}

void PrintRawAsync(const TRawPrintTarget& target, QByteArray data, TRawPrintDone done)
{
    const QString text = QString::fromUtf8(data);
    if (target.Route == TRawPrintTarget::TRoute::rpNetwork) {
        if (target.SplitPages)
            Helpers::SendBatchToIpAddressPrinterAsync(text, target.Host, target.Port, Reporter(std::move(done)));
        else
            Helpers::PrintToIpAddressAsync(target.Host, target.Port, text, Reporter(std::move(done)));
        return;
    }
    // A blank name would match every printer; it names none. Reported on the next turn, as any job is.
    if (target.PrinterName.trimmed().isEmpty()) {
        Helpers::TRawPrintDone report = Reporter(std::move(done));
        Helpers::TRawPrintResult notFound;
        notFound.Ok = false;
        notFound.PrinterFound = false;
        notFound.ErrorText = QStringLiteral("Printer not found: ") + target.PrinterName;
        QTimer::singleShot(0, QCoreApplication::instance(), [report, notFound] { report(notFound); });
        return;
    }
    Helpers::SendStringToPrinterInOneAsync(target.PrinterName, text, target.Number, target.PrinterType,
                                           Reporter(std::move(done)));
}

int RawPageCount(const TRawPrintTarget& target, const QString& text)
{
    Q_UNUSED(target);
    return int(Helpers::TicketPages(text).size());
}

bool RawPrintJobsIdle()
{
    return OutstandingJobs() == 0;
}

QString TempDocumentFolder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    if (!folder || !folder->isValid())
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tillora-docs-XXXXXX"));
    return folder->isValid() ? folder->path() : QString();
}
