#pragma once
// Raw printing: printer-language text (tickets, receipts) composed elsewhere is passed on unchanged,
// either over TCP to a network printer or as a raw job through the system print queue (`lp`).
// The window uses the ...Async routines: the job runs on a worker thread and reports on the main
// thread; jobs to one printer go out one at a time, in the order given. The plain routines block until
// their transfer is done (the time-outs keep that wait bounded) and are for worker threads only.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

// Raised by the network routines on any failure (bad port, unreachable printer, refused connection,
// time-out); the text is meant for the cashier. CutOff: the job had started going out when it broke
// off, so part of it may have been printed (the text says how much went out).
class TRawPrintError : public std::runtime_error
{
public:
    explicit TRawPrintError(const QString& text, bool cutOff = false)
        : std::runtime_error(text.toStdString()), fCutOff(cutOff) {}
    QString Text() const { return QString::fromStdString(what()); }
    bool CutOff() const { return fCutOff; }

private:
    bool fCutOff = false;
};

// A printer of the system print queue: the title the cashier knows it by, and the queue name `lp -d` takes.
struct TSystemPrinter
{
    QString Title;
    QString QueueName;
};

namespace Helpers {

struct TRawPrintTimeouts
{
    int ConnectMs = 5000;
    // A network printer that takes no bytes for this long is given up on; a long job to a printer that
    // keeps reading may take as long as it needs.
    int StallMs = 15000;
    int QueueCommandMs = 30000;
};
// The time-outs as they are now; the printing workers read them, so they change only as a whole.
TRawPrintTimeouts RawPrintTimeouts();
void SetRawPrintTimeouts(const TRawPrintTimeouts& timeouts);

// The tickets of a ticket batch: its pieces between "<p>"/"<P>" separators, as they stand, leaving out
// every piece of only blank characters (a line break after the last "<p>" is no ticket). Both roads
// to a ticket printer send and count exactly these.
QStringList TicketPages(const QString& Text);

// ---- network printers (raw TCP)
// One connection: connect, write Text as UTF-8 without terminator, disconnect. Throws TRawPrintError.
void PrintToIpAddress(const QString& Host, const QString& Port, const QString& Text);
// Sends the TicketPages of Text in one connection, each ended by "<p>". Count = pages sent; nothing
// is sent when there are none. Throws TRawPrintError; a job that breaks off mid-way is CutOff, and its
// text says how many bytes and at most how many whole tickets went out.
void SendBatchToIpAddressPrinter(const QString& Text, int& Count, const QString& Host, const QString& Port);

// ---- system print queue
// The system's printers in the system's order. By default read from `lpstat`; tests replace it.
QList<TSystemPrinter> SystemPrinters();
void SetSystemPrinterProvider(std::function<QList<TSystemPrinter>()> provider);   // empty: the system
// Parses `lpstat -l -p` output (exposed for tests).
QList<TSystemPrinter> ParseLpstatPrinters(const QString& output);

// The first printer whose title contains Name, both lower-cased. An empty name matches no printer.
bool FindPrinter(const QString& Name, TSystemPrinter* found = nullptr);
bool PrinterExists(const QString& Name);

// Hands Text as one raw job to the named queue printer. Returns whether the job reached the queue:
// false with ErrorText "Printer not found: <name>" for an unknown printer, or with the reason when the
// job file or the queue command failed. An empty Text gives true with "Nothing to print.".
// Type 4 (BOCA on USB) sends the TicketPages, each trimmed and ended by "<p>", and counts them.
bool SendStringToPrinterInOne(const QString& PrinterName, const QString& Text, int Number, QString& ErrorText,
                              int& PageCount, int PrinterType);
// Writes the framed job file and runs `lp -d <queue> <file>`. Returns false with ErrorText on failure
// (unknown printer, file not written, command missing, non-zero exit, time-out).
bool SendBatchSizeToPrinter(const QString& PrinterName, const QString& Text, int = 0, int = 0, int = 0,
                            QString* ErrorText = nullptr);
// The same, writing the job file into the given folder.
bool SendBatchSizeToPrinterIn(const QString& Folder, const QString& PrinterName, const QString& Text,
                              QString* ErrorText = nullptr);

// ---- without blocking the window
struct TRawPrintResult
{
    bool Ok = false;
    bool PrinterFound = true;       // queue jobs: whether the printer exists
    QString ErrorText;              // why it failed, or "Nothing to print." for an empty queue job
    int PageCount = 0;
    bool CutOff = false;            // network jobs: it broke off after part of it went out
};
using TRawPrintDone = std::function<void(const TRawPrintResult&)>;

// SendBatchToIpAddressPrinter on a worker thread; Done (may be empty) runs on the main thread.
void SendBatchToIpAddressPrinterAsync(const QString& Text, const QString& Host, const QString& Port,
                                      TRawPrintDone Done);
// PrintToIpAddress on a worker thread, in the same line as that printer's batches; Done (may be empty)
// runs on the main thread.
void PrintToIpAddressAsync(const QString& Host, const QString& Port, const QString& Text, TRawPrintDone Done);
// SendStringToPrinterInOne on a worker thread; Done (may be empty) runs on the main thread.
void SendStringToPrinterInOneAsync(const QString& PrinterName, const QString& Text, int Number, int PrinterType,
                                   TRawPrintDone Done);

// The framing bytes around a queue job: reset, line end, print mode 16 ... print mode 1, line end.
QByteArray QueueJobBytes(const QString& Text);
// The private folder (created 0700 once, on first use) where job files are written; tests may point
// it elsewhere. Safe to call from any thread; the ...Async routines take it on the calling thread, so
// every job of a lane knows its folder before a worker starts.
QString PrintJobFolder();
void SetPrintJobFolder(const QString& folder);

} // namespace Helpers
