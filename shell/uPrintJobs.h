#pragma once
// The road every raw print job of the shell takes: network printers (TCP) and the system print queue
// (`lp`). Jobs run off the main thread; their outcome comes back on the main thread. Jobs for one
// printer go out one at a time, in the order they were given.
#include <QByteArray>
#include <QString>
#include <functional>

struct TRawPrintTarget
{
    enum class TRoute { rpNetwork, rpQueue };
    TRoute Route = TRoute::rpQueue;
    // Network printer: the job goes as it is, or, with SplitPages, as its "<p>" pages each ended by "<p>".
    QString Host;
    QString Port;
    bool SplitPages = false;
    // System print queue: the printer's name (the first printer whose title contains it), the printer
    // type (4 sends only the non-blank pages) and the order number of the job.
    QString PrinterName;
    int PrinterType = 0;
    int Number = 0;

    static TRawPrintTarget Network(const QString& host, const QString& port, bool splitPages);
    static TRawPrintTarget Queue(const QString& printerName, int printerType, int number);
    // Which printer the job goes to: jobs with the same key go out one after the other.
    QString Key() const;
};

// How a job ended: on failure the reason, and whether it broke off after part of it had gone out (a
// network printer that stopped taking it or dropped the connection: part may have been printed).
struct TRawPrintOutcome
{
    bool Ok = false;
    QString Error;
    bool CutOff = false;
};
using TRawPrintDone = std::function<void(const TRawPrintOutcome&)>;

// Sends data (printer-language text, UTF-8) to the target off the main thread and calls done on the
// main thread with the outcome and, on failure, the reason. Never blocks the caller.
void PrintRawAsync(const TRawPrintTarget& target, QByteArray data, TRawPrintDone done);

// The tickets a ticket batch gives on the target: the non-blank "<p>" pieces, as the senders send them.
int RawPageCount(const TRawPrintTarget& target, const QString& text);

// True when no job is running or waiting (tests).
bool RawPrintJobsIdle();

// A private folder (mode 0700, unique name) for documents handed to the system's own programs; made
// on first use, removed when the program ends.
QString TempDocumentFolder();
