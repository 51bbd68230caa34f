/*
 * Produces a committed order's output as a chain of steps: Receipt prints ClientPrintLineB,
 * Tickets prints ClientPrintLineA, then Documents shows the e-ticket and invoice PDFs. Each step
 * calls the next itself, some from a print callback, and all of them share one TRun holding the
 * answer, printer settings, terminal context and the finish callback. Each path through the chain
 * ends in Finish, once the print callbacks answer. Hooks wrap printing, notices, viewers and file
 * opening; any hook the caller leaves empty gets a default in the constructor. ShowMemoFile, a
 * separate path, fetches a show's document and opens it.
 */
#include "shell/uCommitOutput.h"

#include "core/Helpers.h"
#include "core/MemTable.h"
#include "core/ZelkoraRest.h"
#include "orders/terminal/TerminalContext.h"
#include "orders/terminal/TerminalPrintNotices.h"
#include "ui/uFormBase.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace {

const QString kPrintError = QStringLiteral("Print fout.");
const QString kNetworkPrinterError =
    QStringLiteral("Een fout heeft plaatsgevonden. Controleer of de printer op het ingevulde ip adres bereikbaar is.");

// A line of only spaces or line breaks counts as nothing to print.
bool Blank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// A missing column reads as an empty string, which the chain treats as nothing to print.
QString FieldText(MemTable& table, const char* name)
{
    return table.HasField(name) ? table.FieldByName(name).AsString() : QString();
}

} // namespace

namespace CommitOutput {

QString MemoExtension(const QString& contentType)
{
    // Built once on first use; keys are lower case.
    static const QHash<QString, QString> extensions = {
        {QStringLiteral("application/pdf"), QStringLiteral(".pdf")},
        {QStringLiteral("image/png"), QStringLiteral(".png")},
        {QStringLiteral("image/jpeg"), QStringLiteral(".jpg")},
        {QStringLiteral("image/jpg"), QStringLiteral(".jpg")},
        {QStringLiteral("image/gif"), QStringLiteral(".gif")},
        {QStringLiteral("image/bmp"), QStringLiteral(".bmp")},
        {QStringLiteral("image/webp"), QStringLiteral(".webp")},
        {QStringLiteral("text/plain"), QStringLiteral(".txt")},
    };
    // Parameters are dropped and case folded: "Image/PNG; charset=x" becomes "image/png" and gives
    // ".png". An unknown type gives an empty string, which ShowMemoFile refuses.
    const QString type = contentType.section(u';', 0, 0).trimmed().toLower();
    return extensions.value(type);
}

bool DecodeBase64(const QByteArray& text, QByteArray& out)
{
    // Whitespace is removed first because AbortOnBase64DecodingErrors rejects any character
    // outside base64, so line-wrapped text would otherwise fail.
    QByteArray compact;
    compact.reserve(text.size());
    for (const char c : text)
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t')
            compact.append(c);
    const auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    // On failure out is left as it was.
    if (!result)
        return false;
    out = *result;
    return true;
}

} // namespace CommitOutput

TCommitAnswer TCommitAnswer::FromTable(MemTable& reqCommitOrder, int orderId)
{
    TCommitAnswer a;
    a.OrderId = orderId;
    // An inactive or empty table gives an answer with only OrderId set, which StartPrinting
    // reports as nothing to print.
    if (reqCommitOrder.Active() && !reqCommitOrder.IsEmpty()) {
        a.ClientPrintLineA = FieldText(reqCommitOrder, "ClientPrintLineA");
        a.ClientPrintLineB = FieldText(reqCommitOrder, "ClientPrintLineB");
        // The table's fill decodes the answer's base64 into the blob fields; the answer row carries
        // the documents as base64 text, as the back end sent them.
        if (reqCommitOrder.HasField("ClientProcessByteArray"))
            a.ClientProcessByteArray = reqCommitOrder.FieldByName("ClientProcessByteArray").AsBytes().toBase64();
        if (reqCommitOrder.HasField("ClientDoc"))
            a.ClientDoc = reqCommitOrder.FieldByName("ClientDoc").AsBytes().toBase64();
    }
    return a;
}

TOutputPrinterSettings TOutputPrinterSettings::FromSettings(MemTable& s)
{
    TOutputPrinterSettings p;
    // Unlike FromTable, no field is checked first: each of these fields has to be in the settings
    // table.
    p.PrinterTicketTypeId = s.FieldByName(QStringLiteral("PrinterTicketTypeId")).AsInteger();
    p.PrinterHorecaTypeId = s.FieldByName(QStringLiteral("PrinterHorecaTypeId")).AsInteger();
    p.PrinterIpAddress = s.FieldByName(QStringLiteral("PrinterIpAddress")).AsString();
    p.PrinterIpPort = s.FieldByName(QStringLiteral("PrinterIpPort")).AsString();
    p.PrinterTicketName = s.FieldByName(QStringLiteral("PrinterTicketName")).AsString();
    p.PrinterHorecaName = s.FieldByName(QStringLiteral("PrinterHorecaName")).AsString();
    return p;
}

struct TCommitOutput::TRun
{
    TCommitAnswer Answer;
    TOutputPrinterSettings Settings;
    TTerminalContext Terminal;
    std::function<void()> OnFinished;

    // The callback is moved out and cleared before it is called, so a second Finish, even one
    // reached from inside f, does nothing.
    void Finish()
    {
        if (OnFinished) {
            auto f = std::move(OnFinished);
            OnFinished = nullptr;
            f();
        }
    }
};

TCommitOutput::TCommitOutput(TFormBase* owner, TCommitOutputHooks hooks, QObject* parent)
    : QObject(parent), fOwner(owner), fHooks(std::move(hooks))
{
    // A hook the caller passed is kept; only empty ones are filled with these defaults.
    if (!fHooks.PrintRaw)
        fHooks.PrintRaw = [](const TRawPrintTarget& t, QByteArray data, TRawPrintDone done) {
            PrintRawAsync(t, std::move(data), std::move(done));
        };
    if (!fHooks.PrintOnTerminal)
        fHooks.PrintOnTerminal = SendPrintHorecaToAdyen;
    if (!fHooks.PrintTicketsOnTerminal)
        fHooks.PrintTicketsOnTerminal = SendPrintTicketsToAdyen;
    if (!fHooks.Notify)
        fHooks.Notify = [](const QString& text, TNotificationType type) {
            Helpers::PushStandardNotification(text, type);
        };
    if (!fHooks.ShowPdf)
        fHooks.ShowPdf = [this](const QByteArray& pdf, const QString& caption) {
            if (fOwner)
                fOwner->ShowPDFDocument(pdf, caption, 0);
        };
    if (!fHooks.ShowMessage)
        fHooks.ShowMessage = [this](const QString& text, const QString& caption, bool bold, bool errorFrame) {
            if (fOwner)
                fOwner->ShowTextMessage(text, caption, bold, errorFrame, true, nullptr, nullptr, QString());
        };
    if (!fHooks.OpenFile)
        fHooks.OpenFile = Helpers::OSExecute;
}

void TCommitOutput::StartPrinting(const TCommitAnswer& answer, const TOutputPrinterSettings& settings,
                                  std::function<void()> onFinished)
{
    // Shared so the run stays alive as long as any pending print callback holds it.
    auto run = std::make_shared<TRun>();
    run->Answer = answer;
    run->Settings = settings;
    run->OnFinished = std::move(onFinished);

    // With nothing at all to print, the cashier is warned, the run finishes at once, and the
    // terminal context is never read.
    if (Blank(answer.ClientPrintLineA) && Blank(answer.ClientPrintLineB) && answer.ClientProcessByteArray.isEmpty()
        && answer.ClientDoc.isEmpty()) {
        fHooks.Notify(QStringLiteral("Geen kaarten/factuur voor printen"), TNotificationType::Warning);
        run->Finish();
        return;
    }
    // Read once: a terminal job started now uses the terminal as chosen now.
    run->Terminal = CurrentTerminalContext();
    Receipt(run);
}

void TCommitOutput::Receipt(std::shared_ptr<TRun> run)
{
    const QString receipt = run->Answer.ClientPrintLineB;
    if (Blank(receipt)) {
        Tickets(run);
        return;
    }
    // For type 6 the receipt goes to the terminal hook and the chain moves on without waiting for
    // any result.
    if (run->Settings.PrinterHorecaTypeId == 6) {
        fHooks.PrintOnTerminal(QStringLiteral("B"), run->Terminal.TilloraName, run->Terminal.ExternalPinUID,
                               run->Terminal.AdyenApiKey, receipt, TerminalPrintNotices::ReceiptPrinted);
        Tickets(run);
        return;
    }
    // If this object is gone when the print answers, the callback only finishes the run and
    // touches nothing else.
    QPointer<TCommitOutput> self(this);
    fHooks.PrintRaw(TRawPrintTarget::Queue(run->Settings.PrinterHorecaName, 2, run->Answer.OrderId), receipt.toUtf8(),
                    [self, run](const TRawPrintOutcome& outcome) {
                        if (!self) {
                            run->Finish();
                            return;
                        }
                        if (!outcome.Ok) {
                            // The rest of this commit's output waits for the cashier to sort the printer out.
                            self->fHooks.ShowMessage(outcome.Error, kPrintError, true, true);
                            run->Finish();
                            return;
                        }
                        self->fHooks.Notify(QStringLiteral("Klaar met printen van bon."), TNotificationType::Information);
                        self->Tickets(run);
                    });
}

void TCommitOutput::Tickets(std::shared_ptr<TRun> run)
{
    const QString tickets = run->Answer.ClientPrintLineA;
    if (Blank(tickets)) {
        Documents(run);
        return;
    }
    fHooks.Notify(QStringLiteral("Start printen ticket(s)"), TNotificationType::Information);
    const TOutputPrinterSettings& s = run->Settings;
    const int type = s.PrinterTicketTypeId;
    QPointer<TCommitOutput> self(this);

    // Type 3 with an IP address prints over the network; type 3 without an address and type 4 go
    // to the queue named PrinterTicketName. The network flag is kept to choose the failure message
    // later.
    if (type == 3 || type == 4) {
        const bool network = type == 3 && !Blank(s.PrinterIpAddress);
        const TRawPrintTarget target = network ? TRawPrintTarget::Network(s.PrinterIpAddress, s.PrinterIpPort, true)
                                               : TRawPrintTarget::Queue(s.PrinterTicketName, 4, run->Answer.OrderId);
        // Counted before the text is handed to PrintRaw; the success notice reports this number.
        const int count = RawPageCount(target, tickets);
        fHooks.PrintRaw(target, tickets.toUtf8(), [self, run, network, count](const TRawPrintOutcome& outcome) {
            if (!self) {
                run->Finish();
                return;
            }
            if (!outcome.Ok && network) {
                // A job the printer took part of was cut off: its address is right, and the cashier
                // reads how much went out. Either way the invoice of the sale still follows.
                if (outcome.CutOff)
                    self->fHooks.ShowMessage(outcome.Error, kPrintError, true, true);
                else
                    self->fHooks.ShowMessage(kNetworkPrinterError, QString(), false, false);
                self->Documents(run);
                return;
            }
            // A queue failure ends the run here: no e-tickets or invoice follow.
            if (!outcome.Ok) {
                self->fHooks.ShowMessage(outcome.Error, kPrintError, true, true);
                run->Finish();
                return;
            }
            self->fHooks.Notify(QStringLiteral("Klaar met printen van %1 kaart(en) en/of product(en).").arg(count),
                                TNotificationType::Information);
            self->Documents(run);
        });
        return;
    }
    // Type 2 prints to the named queue; on failure the chain stops, as for type 4.
    if (type == 2) {
        fHooks.PrintRaw(TRawPrintTarget::Queue(s.PrinterTicketName, 2, run->Answer.OrderId), tickets.toUtf8(),
                        [self, run](const TRawPrintOutcome& outcome) {
                            if (!self) {
                                run->Finish();
                                return;
                            }
                            if (!outcome.Ok) {
                                self->fHooks.ShowMessage(outcome.Error, kPrintError, true, true);
                                run->Finish();
                                return;
                            }
                            self->fHooks.Notify(QStringLiteral("Klaar met printen van kaart(en)"),
                                                TNotificationType::Information);
                            self->Documents(run);
                        });
        return;
    }
    // Type 7 is handed to the terminal hook without waiting; any other type prints no tickets, but
    // documents still follow.
    if (type == 7)
        fHooks.PrintTicketsOnTerminal(run->Terminal.TilloraName, run->Terminal.ExternalPinUID, run->Terminal.AdyenApiKey,
                                      tickets, TerminalPrintNotices::TicketsPrinted);
    Documents(run);
}

void TCommitOutput::Documents(std::shared_ptr<TRun> run)
{
    const TCommitAnswer& a = run->Answer;
    // The e-ticket PDF is shown only when there are no ticket lines to print: with
    // ClientPrintLineA set to "  " and ClientProcessByteArray filled, the PDF opens.
    if (Blank(a.ClientPrintLineA) && !a.ClientProcessByteArray.isEmpty()) {
        fHooks.Notify(QStringLiteral("Start printen E-Ticket(s)."), TNotificationType::Information);
        ShowBase64Pdf(a.ClientProcessByteArray, QStringLiteral("E-Ticket: ") + QString::number(a.OrderId),
                      QStringLiteral("De E-Ticket(s) konden niet worden geopend: het document is beschadigd."));
    }
    // The invoice is shown whatever happened to the tickets.
    if (!a.ClientDoc.isEmpty()) {
        fHooks.Notify(QStringLiteral("Start printen factuur/facturen."), TNotificationType::Information);
        ShowBase64Pdf(a.ClientDoc, QStringLiteral("Factuur transactienummer: ") + QString::number(a.OrderId),
                      QStringLiteral("De factuur kon niet worden geopend: het document is beschadigd."));
    }
    // The run finishes once the viewers are asked to show; it does not wait for them to close.
    run->Finish();
}

void TCommitOutput::ShowBase64Pdf(const QByteArray& base64, const QString& caption, const QString& failure)
{
    QByteArray pdf;
    // Damaged base64 gives an error notice and no viewer; the caller carries on.
    if (!CommitOutput::DecodeBase64(base64, pdf)) {
        fHooks.Notify(failure, TNotificationType::Error);
        return;
    }
    fHooks.ShowPdf(pdf, caption);
}

void TCommitOutput::ShowBookbackInvoice(const QByteArray& clientDoc, int bookbackedOrderId)
{
    // With no invoice nothing is shown and no notice is given.
    if (clientDoc.isEmpty())
        return;
    fHooks.Notify(QStringLiteral("Start printen factuur/facturen."), TNotificationType::Information);
    ShowBase64Pdf(clientDoc, QStringLiteral("Factuur transactienummer: ") + QString::number(bookbackedOrderId),
                  QStringLiteral("De factuur kon niet worden geopend: het document is beschadigd."));
}

void TCommitOutput::ShowMemoFile(TZKRestRequest* request, int showId, std::function<void()> onFinished)
{
    // Without a request the continuation still runs, at once.
    if (!request) {
        if (onFinished)
            onFinished();
        return;
    }
    // The showId parameter on the passed request is overwritten on each call.
    request->Params().ParameterByName(QStringLiteral("showId")).Value = QString::number(showId);
    QPointer<TCommitOutput> self(this);
    request->ExecuteAsync([self, onFinished](const TRESTResponse& response, const QString& error) {
        // finish runs the continuation on every exit, including the one where this object is gone.
        const auto finish = [&] {
            if (onFinished)
                onFinished();
        };
        if (!self)
            return finish();
        const auto report = [&](const QString& text) { self->fHooks.Notify(text, TNotificationType::Error); };
        if (!error.isEmpty()) {
            report(QStringLiteral("Het document van de voorstelling kon niet worden opgehaald: ") + error);
            return finish();
        }
        if (response.StatusCode != 200) {
            report(QStringLiteral("Het document van de voorstelling kon niet worden opgehaald (status %1).")
                       .arg(response.StatusCode));
            return finish();
        }
        const QString extension = CommitOutput::MemoExtension(response.ContentType);
        if (extension.isEmpty()) {
            report(QStringLiteral("Het document van de voorstelling heeft een soort dat niet geopend wordt: ")
                   + response.ContentType.section(u';', 0, 0).trimmed());
            return finish();
        }
        const QString folder = TempDocumentFolder();
        const QString fileName = QDir(folder).filePath(QStringLiteral("zk-doc-extern-show") + extension);
        // The fixed name is cleared first because NewOnly refuses an existing file; each new
        // document replaces the last one.
        QFile::remove(fileName);
        QFile file(fileName);
        // An empty folder fails before any open, and a short write counts as a failure.
        const bool written = !folder.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
                             && file.write(response.RawBytes) == response.RawBytes.size();
        // Closed before opening so the data is written out before another program reads the file.
        file.close();
        if (!written) {
            report(QStringLiteral("Het document van de voorstelling kon niet worden opgeslagen: ") + file.errorString());
            return finish();
        }
        self->fHooks.OpenFile(fileName);
        finish();
    });
}
