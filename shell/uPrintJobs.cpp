#include "shell/uPrintJobs.h"

#include "core/uPrtRaw.h"

#include <QFutureWatcher>
#include <QHash>
#include <QQueue>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoreApplication>
#include <QDir>

#include <memory>
#include <utility>

namespace {

struct TOutcome
{
    bool Ok = false;
    QString Error;
};

struct TJob
{
    TRawPrintTarget Target;
    QByteArray Data;
    TRawPrintDone Done;
};

struct TPrinterLine
{
    QQueue<TJob> Waiting;
    bool Running = false;
};

QHash<QString, TPrinterLine>& Lines()
{
    static QHash<QString, TPrinterLine> lines;
    return lines;
}

// A pool of its own: a stalled printer never holds up other background work of the program.
QThreadPool& PrintPool()
{
    static QThreadPool pool;
    return pool;
}

// Runs on a worker thread: the blocking transport.
TOutcome Transfer(const TRawPrintTarget& target, const QByteArray& data)
{
    const QString text = QString::fromUtf8(data);
    try {
        if (target.Route == TRawPrintTarget::TRoute::rpNetwork) {
            if (target.SplitPages) {
                int count = 0;
                Helpers::SendBatchToIpAddressPrinter(text, count, target.Host, target.Port);
            } else {
                Helpers::PrintToIpAddress(target.Host, target.Port, text);
            }
            return {true, {}};
        }
        // A blank name would match every printer; it names none.
        if (target.PrinterName.trimmed().isEmpty())
            return {false, QStringLiteral("Printer not found: ") + target.PrinterName};
        QString error;
        int pages = 0;
        const bool ok =
            Helpers::SendStringToPrinterInOne(target.PrinterName, text, target.Number, error, pages, target.PrinterType);
        return {ok, ok ? QString() : error};
    } catch (const TRawPrintError& e) {
        return {false, e.Text()};
    } catch (const std::exception& e) {
        return {false, QString::fromUtf8(e.what())};
    }
}

void StartNext(const QString& key)
{
    TPrinterLine& line = Lines()[key];
    if (line.Running)
        return;
    if (line.Waiting.isEmpty()) {
        Lines().remove(key);
        return;
    }
    line.Running = true;
    auto job = std::make_shared<TJob>(line.Waiting.dequeue());
    auto* watcher = new QFutureWatcher<TOutcome>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcher<TOutcome>::finished, watcher, [watcher, job, key] {
        const TOutcome outcome = watcher->result();
        watcher->deleteLater();
        Lines()[key].Running = false;
        if (job->Done)
            job->Done(outcome.Ok, outcome.Error);
        StartNext(key);
    });
    watcher->setFuture(QtConcurrent::run(&PrintPool(), [job] { return Transfer(job->Target, job->Data); }));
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
    const QString key = target.Key();
    Lines()[key].Waiting.enqueue({target, std::move(data), std::move(done)});
    StartNext(key);
}

int RawPageCount(const TRawPrintTarget& target, const QString& text)
{
    const QStringList pages = text.split(QStringLiteral("<p>"), Qt::SkipEmptyParts, Qt::CaseInsensitive);
    if (target.Route == TRawPrintTarget::TRoute::rpNetwork)
        return int(pages.size());
    int count = 0;
    for (const QString& page : pages)
        if (!page.trimmed().isEmpty())
            ++count;
    return count;
}

bool RawPrintJobsIdle()
{
    for (const TPrinterLine& line : Lines())
        if (line.Running || !line.Waiting.isEmpty())
            return false;
    return true;
}

QString TempDocumentFolder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    if (!folder || !folder->isValid())
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tillora-docs-XXXXXX"));
    return folder->isValid() ? folder->path() : QString();
}
