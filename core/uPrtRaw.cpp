/*
 * Sends raw print jobs either over TCP to a network printer through INetModule, or to a system
 * queue through the lp command with a temporary job file. Printers come from an injected provider
 * or from lpstat output, and are matched by title. The asynchronous forms put each job in a lane
 * keyed by printer. Lanes run their jobs one at a time on pool threads and report on the main
 * thread in the order given. The printer provider, job folder and timeouts live behind one mutex,
 * so the workers read them while the main thread sets them.
 */
#include "core/uPrtRaw.h"

#include "core/MainThread.h"
#include "core/NetModule.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThreadPool>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace Helpers {

namespace {

// The settings below are set on the main thread and read by the printing workers.
std::mutex& SettingsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<QList<TSystemPrinter>()> gPrinterProvider;
QString gJobFolderOverride;
TRawPrintTimeouts gTimeouts;

std::function<QList<TSystemPrinter>()> PrinterProvider()
{
    std::lock_guard lock(SettingsMutex());
    // A copy is returned under the lock, so SystemPrinters calls the provider without holding the
    // mutex.
    return gPrinterProvider;
}

QString JobFolderOverride()
{
    std::lock_guard lock(SettingsMutex());
    return gJobFolderOverride;
}


QString DataSize(qint64 bytes)
{
    // One decimal in Dutch notation, with 1024-based units.
    return QLocale(QLocale::Dutch, QLocale::Netherlands).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// What happened to a network job, for the cashier. Throws; `taken` is what went out before the end.
[[noreturn]] void ThrowSendFailure(INetModule::TSendStep step, const QString& host, int port, const QString& reason,
                                   qint64 taken, qint64 total, int stallMs, const QString& pagesOut)
{
    // A connection that never opened throws without the cut-off flag. The other failures pass
    // true, because part of the job may have reached the printer.
    if (step == INetModule::kConnectFailed)
        throw TRawPrintError(QStringLiteral("Geen verbinding met de printer op %1:%2: %3").arg(host).arg(port).arg(reason));
    // Example: StallMs 2500 reads "2,5" seconds with the Dutch decimal comma; 15000 reads "15".
    const QString what = step == INetModule::kStalled
                             ? QStringLiteral("De printer op %1:%2 nam %3 seconden lang niets meer aan")
                                   .arg(host).arg(port).arg(QLocale(QLocale::Dutch).toString(stallMs / 1000.0, 'g', 3))
                             : QStringLiteral("De verbinding met de printer op %1:%2 is verbroken (%3)").arg(host).arg(port).arg(reason);
    QString text = what + QStringLiteral("; de printopdracht is afgebroken na %1 van %2.").arg(DataSize(taken), DataSize(total));
    if (!pagesOut.isEmpty())
        text += u' ' + pagesOut;
    throw TRawPrintError(text, true);
}

// Sends the bytes in one connection; throws TRawPrintError. `pagesOut` (may be empty) tells, from the
// bytes that went out, how much of the job that was, when it breaks off.
void SendToIpAddress(const QString& Host, const QString& Port, const QByteArray& bytes,
                     const std::function<QString(qint64 taken)>& pagesOut)
{
    const QString host = Host.trimmed();
    bool ok = false;
    const int port = Port.trimmed().toInt(&ok);
    // Example: "9100" passes, while "0", "70000" and "abc" are rejected before any network use.
    if (!ok || port <= 0 || port > 65535)
        throw TRawPrintError(QStringLiteral("'%1' is geen geldig poortnummer.").arg(Port.trimmed()));

    INetModule* net = NetModule();
    if (!net)
        throw TRawPrintError(QStringLiteral("Geen verbinding met de printer op %1:%2: %3").arg(host).arg(port).arg(NetModuleLoadFailureText()));
    QString reason;
    qint64 taken = 0;
    const TRawPrintTimeouts timeouts = RawPrintTimeouts();
    const INetModule::TSendStep step = net->SendRaw(host, quint16(port), bytes, timeouts.ConnectMs, timeouts.StallMs, &taken, &reason);
    if (step == INetModule::kSent)
        return;
    // pagesOut is asked only when a connection was made, since otherwise nothing went out.
    ThrowSendFailure(step, host, port, reason, taken, bytes.size(), timeouts.StallMs,
                     pagesOut && step != INetModule::kConnectFailed ? pagesOut(taken) : QString());
}

QList<TSystemPrinter> PrintersFromLpstat()
{
    QProcess lpstat;
    // The untranslated output: a translated system words its lines differently.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("C"));
    lpstat.setProcessEnvironment(env);
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-l"), QStringLiteral("-p")});
    // Both waits use ConnectMs. A lpstat that does not start or does not end in time gives an
    // empty printer list; one that hangs is killed and given at most one second to end.
    if (!lpstat.waitForStarted(RawPrintTimeouts().ConnectMs))
        return {};
    if (!lpstat.waitForFinished(RawPrintTimeouts().ConnectMs)) {
        lpstat.kill();
        lpstat.waitForFinished(1000);
        return {};
    }
    return ParseLpstatPrinters(QString::fromLocal8Bit(lpstat.readAllStandardOutput()));
}

} // namespace

TRawPrintTimeouts RawPrintTimeouts()
{
    std::lock_guard lock(SettingsMutex());
    return gTimeouts;
}

void SetRawPrintTimeouts(const TRawPrintTimeouts& timeouts)
{
    std::lock_guard lock(SettingsMutex());
    gTimeouts = timeouts;
}

QStringList TicketPages(const QString& Text)
{
    // Example: "A<p> <P>B<p>" splits case-insensitively into "A", " " and "B", and the
    // whitespace-only page is removed, leaving "A" and "B".
    QStringList pages = Text.split(QStringLiteral("<p>"), Qt::SkipEmptyParts, Qt::CaseInsensitive);
    pages.removeIf([](const QString& page) { return page.trimmed().isEmpty(); });
    return pages;
}

void PrintToIpAddress(const QString& Host, const QString& Port, const QString& Text)
{
    SendToIpAddress(Host, Port, Text.toUtf8(), {});
}

void SendBatchToIpAddressPrinter(const QString& Text, int& Count, const QString& Host, const QString& Port)
{
    const QStringList pages = TicketPages(Text);
    // Count is set before sending, so the caller has it even when the send throws. No pages means
    // nothing is sent.
    Count = int(pages.size());
    if (Count == 0)
        return;
    QByteArray job;
    QList<qint64> ends;   // where each ticket ends in the job
    for (const QString& page : pages) {
        job += page.toUtf8() + QByteArrayLiteral("<p>");
        ends.append(job.size());
    }
    // Example: pages of 10 and 20 UTF-8 bytes give ends 13 and 36, each counting its "<p>". If 20
    // bytes were taken, one end is at or below 20, so the text reads at most 1 of 2 tickets.
    SendToIpAddress(Host, Port, job, [&ends](qint64 taken) {
        const auto whole = std::count_if(ends.cbegin(), ends.cend(), [taken](qint64 end) { return end <= taken; });
        // What left this computer may still sit in the network: the printer has at most that.
        return QStringLiteral("Hooguit %1 van de %2 kaart(en) is helemaal naar de printer gegaan; kijk na wat er "
                              "geprint is voordat u opnieuw print.")
            .arg(whole)
            .arg(ends.size());
    });
}

QList<TSystemPrinter> ParseLpstatPrinters(const QString& output)
{
    // "printer NAME is idle.  enabled since ..." then indented detail lines, "Description: TITLE" among them.
    static const QRegularExpression printerLine(QStringLiteral("^printer\\s+(\\S+)"));
    static const QRegularExpression descriptionLine(QStringLiteral("^\\s+Description:\\s?(.*)$"));
    QList<TSystemPrinter> printers;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const auto p = printerLine.match(line);
        if (p.hasMatch()) {
            // Both fields start as the queue name. A later non-empty Description line replaces the
            // title of the printer read last, and Description lines before any printer line are
            // ignored.
            printers.append({p.captured(1), p.captured(1)});
            continue;
        }
        const auto d = descriptionLine.match(line);
        if (d.hasMatch() && !printers.isEmpty() && !d.captured(1).trimmed().isEmpty())
            printers.last().Title = d.captured(1).trimmed();
    }
    return printers;
}

QList<TSystemPrinter> SystemPrinters()
{
    // A provider that has been set takes the place of lpstat entirely.
    if (const auto provider = PrinterProvider())
        return provider();
    return PrintersFromLpstat();
}

void SetSystemPrinterProvider(std::function<QList<TSystemPrinter>()> provider)
{
    std::lock_guard lock(SettingsMutex());
    gPrinterProvider = std::move(provider);
}

bool FindPrinter(const QString& Name, TSystemPrinter* found)
{
    const QString wanted = Name.toLower();
    // The name is lowercased but not trimmed. The first printer whose title contains it,
    // case-insensitively, wins: "bar" matches "Bar printer".
    if (wanted.trimmed().isEmpty())
        return false;
    for (const TSystemPrinter& printer : SystemPrinters()) {
        if (printer.Title.toLower().contains(wanted)) {
            if (found)
                *found = printer;
            return true;
        }
    }
    return false;
}

bool PrinterExists(const QString& Name)
{
    return FindPrinter(Name);
}

namespace {

bool SendStringInOne(const QString& folder, const QString& PrinterName, const QString& Text, QString& ErrorText,
                     int& PageCount, int PrinterType);

} // namespace

bool SendStringToPrinterInOne(const QString& PrinterName, const QString& Text, int Number, QString& ErrorText,
                              int& PageCount, int PrinterType)
{
    Q_UNUSED(Number);
    return SendStringInOne(PrintJobFolder(), PrinterName, Text, ErrorText, PageCount, PrinterType);
}

namespace {

bool SendStringInOne(const QString& folder, const QString& PrinterName, const QString& Text, QString& ErrorText,
                     int& PageCount, int PrinterType)
{
    ErrorText.clear();
    if (!PrinterExists(PrinterName)) {
        ErrorText = QStringLiteral("Printer not found: ") + PrinterName;
        return false;
    }
    // Empty text counts as success with an explanatory ErrorText, and PageCount is left as the
    // caller had it.
    if (Text.isEmpty()) {
        ErrorText = QStringLiteral("Nothing to print.");
        return true;
    }
    PageCount = 0;
    QString job;
    // For type 4 each page is trimmed, counted and closed with "<p>". Other types are sent
    // unchanged with PageCount 0.
    if (PrinterType == 4) {
        for (const QString& page : TicketPages(Text)) {
            ++PageCount;
            job += page.trimmed() + QStringLiteral("<p>");
        }
    } else {
        job = Text;
    }
    // A job the queue refused is a failure for the caller, not a silent success.
    return SendBatchSizeToPrinterIn(folder, PrinterName, job, &ErrorText);
}

} // namespace

QByteArray QueueJobBytes(const QString& Text)
{
    // The text is framed by these fixed leading and trailing bytes.
    static const char head[] = {27, 64, 13, 10, 27, 33, 16};
    static const char tail[] = {27, 33, 1, 13, 10};
    QByteArray bytes(head, sizeof head);
    bytes += Text.toLocal8Bit();
    bytes += QByteArray(tail, sizeof tail);
    return bytes;
}

QString PrintJobFolder()
{
    const QString chosen = JobFolderOverride();
    if (!chosen.isEmpty())
        return chosen;
    // A private, uniquely named folder (mode 0700) for the life of the process, made once by whichever
    // thread comes first and never replaced while a job may be using it.
    static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tillora-print-XXXXXX"));
    // The folder is removed when the static is destroyed at exit. An empty result makes
    // SendBatchSizeToPrinterIn fail before any file is made.
    return folder.isValid() ? folder.path() : QString();
}

void SetPrintJobFolder(const QString& folder)
{
    std::lock_guard lock(SettingsMutex());
    gJobFolderOverride = folder;
}

bool SendBatchSizeToPrinter(const QString& PrinterName, const QString& Text, int, int, int, QString* ErrorText)
{
    return SendBatchSizeToPrinterIn(PrintJobFolder(), PrinterName, Text, ErrorText);
}

bool SendBatchSizeToPrinterIn(const QString& folder, const QString& PrinterName, const QString& Text, QString* ErrorText)
{
    const auto fail = [&](const QString& text) {
        if (ErrorText)
            *ErrorText = text;
        return false;
    };
    TSystemPrinter printer;
    if (!FindPrinter(PrinterName, &printer))
        return fail(QStringLiteral("Printer not found: ") + PrinterName);

    if (folder.isEmpty() || !QDir().mkpath(folder))
        return fail(QStringLiteral("De map voor afdrukopdrachten kon niet worden aangemaakt."));
    // A unique job file (mode 0600), removed once the queue has taken the job.
    QTemporaryFile job(folder + QStringLiteral("/job-XXXXXX.prn"));
    if (!job.open())
        return fail(QStringLiteral("Afdrukopdracht kon niet worden aangemaakt: ") + job.errorString());
    const QByteArray bytes = QueueJobBytes(Text);
    // The file is flushed and closed before lp runs, so lp reads every byte. The QTemporaryFile
    // deletes it when this function returns, after lp has ended.
    const bool written = job.write(bytes) == bytes.size() && job.flush();
    job.close();
    if (!written)
        return fail(QStringLiteral("Afdrukopdracht kon niet worden geschreven: ") + job.errorString());

    QProcess lp;
    lp.start(QStringLiteral("lp"), {QStringLiteral("-d"), printer.QueueName, job.fileName()});
    if (!lp.waitForStarted(RawPrintTimeouts().ConnectMs))
        return fail(QStringLiteral("Afdrukken mislukt: het programma lp kon niet worden gestart."));
    // lp gets QueueCommandMs to finish. On timeout it is killed and given one more second.
    if (!lp.waitForFinished(RawPrintTimeouts().QueueCommandMs)) {
        lp.kill();
        lp.waitForFinished(1000);
        return fail(QStringLiteral("Afdrukken mislukt: lp reageerde niet op tijd."));
    }
    if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        QString reason = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
        // Without any stderr text, the exit code stands as the reason.
        if (reason.isEmpty())
            reason = QStringLiteral("foutcode %1").arg(lp.exitCode());
        return fail(QStringLiteral("Afdrukken mislukt op printer %1: %2").arg(printer.Title, reason));
    }
    return true;
}

namespace {

// One lane per printer: its jobs run one after the other, each on a pool thread, and report on the
// main thread in the order they were given.
struct TPrintJob
{
    std::function<TRawPrintResult()> Work;
    TRawPrintDone Done;
};

struct TPrintLane
{
    std::deque<TPrintJob> Jobs;
    bool Running = false;
};

std::map<QString, TPrintLane>& Lanes()
{
    static std::map<QString, TPrintLane> lanes;
    return lanes;
}

void RunNext(const QString& key);

void Finish(const QString& key, const TRawPrintDone& done, const TRawPrintResult& result)
{
    auto& lane = Lanes()[key];
    // Running is cleared before Done runs. A Done that enqueues for the same key starts the front
    // job of the lane, and the RunNext below then sees Running and returns, so the order holds.
    lane.Running = false;
    if (done) {
        try {
            done(result);
        } catch (...) {
            // A failing handler does not stop the printer's next job.
        }
    }
    RunNext(key);
}

void RunNext(const QString& key)
{
    auto it = Lanes().find(key);
    if (it == Lanes().end())
        return;
    TPrintLane& lane = it->second;
    if (lane.Running)
        return;
    if (lane.Jobs.empty()) {
        // An idle, empty lane is erased, so the map keeps only printers with work.
        Lanes().erase(it);
        return;
    }
    TPrintJob job = std::move(lane.Jobs.front());
    lane.Jobs.pop_front();
    lane.Running = true;
    // What the worker needs of the application is taken here, on the main thread: a job that ends
    // while the program closes must not read the application object Qt is clearing.
    MainThread::Prepare();
    PrepareNetModule();
    // Every exception is turned into a result. TRawPrintError keeps its cut-off flag, and Finish
    // is posted to the main thread in all cases.
    QThreadPool::globalInstance()->start([key, job = std::move(job)] {
        TRawPrintResult result;
        try {
            result = job.Work();
        } catch (const TRawPrintError& e) {
            result.Ok = false;
            result.ErrorText = e.Text();
            result.CutOff = e.CutOff();
        } catch (const std::exception& e) {
            result.Ok = false;
            result.ErrorText = QString::fromUtf8(e.what());
        } catch (...) {
            result.Ok = false;
            result.ErrorText = QStringLiteral("Onbekende fout bij het afdrukken.");
        }
        MainThread::Post([key, done = job.Done, result] { Finish(key, done, result); });
    });
}

void Enqueue(const QString& key, TPrintJob job)
{
    Lanes()[key].Jobs.push_back(std::move(job));
    RunNext(key);
}

} // namespace

namespace {
QString NetworkLaneKey(const QString& Host, const QString& Port)
{
    // The host is trimmed and lowercased, so "P1" and "p1 " share a lane. The port is only
    // trimmed, so "9100" and "09100" get separate lanes.
    return QStringLiteral("tcp:%1:%2").arg(Host.trimmed().toLower(), Port.trimmed());
}
} // namespace

void PrintToIpAddressAsync(const QString& Host, const QString& Port, const QString& Text, TRawPrintDone Done)
{
    Enqueue(NetworkLaneKey(Host, Port), {[Text, Host, Port] {
                                             TRawPrintResult r;
                                             PrintToIpAddress(Host, Port, Text);
                                             // Ok is reached only when the send did not throw; a
                                             // throw becomes the error result in RunNext.
                                             r.Ok = true;
                                             return r;
                                         },
                                         std::move(Done)});
}

void SendBatchToIpAddressPrinterAsync(const QString& Text, const QString& Host, const QString& Port, TRawPrintDone Done)
{
    const QString key = NetworkLaneKey(Host, Port);
    Enqueue(key, {[Text, Host, Port] {
                      TRawPrintResult r;
                      SendBatchToIpAddressPrinter(Text, r.PageCount, Host, Port);
                      r.Ok = true;
                      return r;
                  },
                  std::move(Done)});
}

void SendStringToPrinterInOneAsync(const QString& PrinterName, const QString& Text, int Number, int PrinterType,
                                   TRawPrintDone Done)
{
    Q_UNUSED(Number);
    const QString key = QStringLiteral("lp:%1").arg(PrinterName.toLower());
    // The job folder is settled here, before any worker can need it.
    const QString folder = PrintJobFolder();
    Enqueue(key, {[folder, PrinterName, Text, PrinterType] {
                      TRawPrintResult r;
                      r.Ok = SendStringInOne(folder, PrinterName, Text, r.ErrorText, r.PageCount, PrinterType);
                      // PrinterFound is read from the error prefix set by SendStringInOne and
                      // SendBatchSizeToPrinterIn.
                      r.PrinterFound = !r.ErrorText.startsWith(QStringLiteral("Printer not found: "));
                      return r;
                  },
                  std::move(Done)});
}

} // namespace Helpers
