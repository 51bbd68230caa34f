#pragma once
// Routes what a commit returned to where this workstation prints it: the receipt to the receipt
// printer or the payment terminal, the ticket data to a BOCA printer (network or print queue), a
// receipt printer or the payment terminal, and the e-ticket and invoice PDFs to the viewer. Also the
// show's memo file and the invoice of a book back. The main window owns one and calls it; every
// outside effect goes through a hook, so the routing can be driven without printers or windows.
#include "core/ServerResult.h"
#include "orders/terminal/uAdyenTerminalPayment.h"
#include "shell/uPrintJobs.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class MemTable;
class TFormBase;
class TZKRestRequest;

// The answer row of a commit: what the back end produced for the sale.
struct TCommitAnswer
{
    QString ClientPrintLineA;          // ticket print data, pages separated by "<p>"
    QString ClientPrintLineB;          // receipt text
    QByteArray ClientProcessByteArray; // e-tickets, base64 text of one PDF
    QByteArray ClientDoc;              // invoice, base64 text of one PDF
    int OrderId = 0;

    // Reads the four fields of the current row of the commit's request table.
    static TCommitAnswer FromTable(MemTable& reqCommitOrder, int orderId);
};

// The printer choices of this workstation, from the settings row.
struct TOutputPrinterSettings
{
    int PrinterTicketTypeId = 0;
    int PrinterHorecaTypeId = 0;
    QString PrinterIpAddress;
    QString PrinterIpPort;
    QString PrinterTicketName;
    QString PrinterHorecaName;

    static TOutputPrinterSettings FromSettings(MemTable& tableSettings);
};

struct TCommitOutputHooks
{
    std::function<void(const TRawPrintTarget&, QByteArray, TRawPrintDone)> PrintRaw;
    // SendPrintHorecaToAdyen: tag, till name, terminal id, API key, print lines, callback.
    std::function<void(const QString&, const QString&, const QString&, const QString&, const QString&, TAdyenResultProc)>
        PrintOnTerminal;
    // SendPrintTicketsToAdyen: till name, terminal id, API key, ticket document, callback.
    std::function<void(const QString&, const QString&, const QString&, const QString&, TAdyenResultProc)>
        PrintTicketsOnTerminal;
    std::function<void(const QByteArray& pdf, const QString& caption)> ShowPdf;
    std::function<void(const QString& text, TNotificationType type)> Notify;
    // A message dialog: text, caption, bold, red error frame.
    std::function<void(const QString& text, const QString& caption, bool bold, bool errorFrame)> ShowMessage;
    std::function<bool(const QString& fileName)> OpenFile;
};

class TCommitOutput : public QObject
{
    Q_OBJECT
public:
    // Hooks left empty take the real road: the print jobs, the terminal client, the owner's viewer and
    // message dialogs, the notification bus and the system's default application.
    explicit TCommitOutput(TFormBase* owner, TCommitOutputHooks hooks = {}, QObject* parent = nullptr);

    // Starts printing a commit's output and returns at once; the jobs report when they are done.
    // onFinished (optional) runs once every step that waits on a printer has ended.
    void StartPrinting(const TCommitAnswer& answer, const TOutputPrinterSettings& settings,
                       std::function<void()> onFinished = {});

    // Fetches the current show's memo file with the given request (header "showId") and opens it.
    void ShowMemoFile(TZKRestRequest* request, int showId, std::function<void()> onFinished = {});

    // The invoice a book back returned, when it returned one.
    void ShowBookbackInvoice(const QByteArray& clientDoc, int bookbackedOrderId);

    const TCommitOutputHooks& Hooks() const { return fHooks; }

private:
    struct TRun;
    void Receipt(std::shared_ptr<TRun> run);
    void Tickets(std::shared_ptr<TRun> run);
    void Documents(std::shared_ptr<TRun> run);
    void ShowBase64Pdf(const QByteArray& base64, const QString& caption, const QString& failure);

    QPointer<TFormBase> fOwner;
    TCommitOutputHooks fHooks;
};

namespace CommitOutput {
// The file extension for a memo answer's content type; empty when the type is not one the program
// saves (PDF, images, plain text).
QString MemoExtension(const QString& contentType);
// Strict base64 (white space ignored); false for anything else.
bool DecodeBase64(const QByteArray& text, QByteArray& out);
} // namespace CommitOutput
