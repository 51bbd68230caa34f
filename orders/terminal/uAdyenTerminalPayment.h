#pragma once
// The till's client of the payment terminal's cloud service (synchronous terminal API over HTTPS):
// the messages it writes and reads, the client that sends a payment, its abort and the two kinds of
// print, and the two print routines the rest of the till calls (a receipt, the tickets of an order).
//
// Threads: everything here runs on the main thread; the network I/O is Qt's. Payment and abort go
// out directly. Print requests go one at a time through one process-wide FIFO, and a receipt or a
// ticket chain waits until the routine before it has finished, so the chain's shared counter and
// random base are never taken over by a second caller.
#include "core/Currency.h"
#include "core/ExchangeOutcome.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class TRESTClient;
class TZKRestRequest;

// ---------------------------------------------------------------- outcomes

enum class TTerminalOrderResultStatus { torSuccess, torFailure };

// The outcome of a payment.
struct TTerminalOrderStatus
{
    TTerminalOrderResultStatus Status = TTerminalOrderResultStatus::torFailure;
    QString Reason;
    QString AdditionalResponse;
    // The request reached the terminal service but its answer was lost: the payment may have been
    // made. The terminal messages have no status request, so only the terminal's receipt can tell.
    bool OutcomeUnknown = false;
};

// The outcome of one print request (or of a whole print routine).
struct TAdyenResult
{
    bool ResultOk = false;
    QString msg;
};

using TTerminalOrderFinished = std::function<void(const TTerminalOrderStatus&)>;
using TAdyenResultProc = std::function<void(const TAdyenResult&)>;

// ---------------------------------------------------------------- messages

// The values of a request's message header.
struct TAdyenMessageHeader
{
    QString MessageClass;      // "Service", "Device"
    QString MessageCategory;   // "Payment", "Abort", "Print"
    QString SaleID;            // the till's name
    QString ServiceID;
    QString POIID;             // the terminal id
};

namespace AdyenMessages {

// The payment request: SaleToPOIRequest with exactly MessageHeader and PaymentRequest.
// `timeStamp` is written as local time with milliseconds and the offset from UTC ("Z" for none).
QByteArray PaymentRequest(const QString& tilloraName, const QString& terminalId, const QString& serviceId,
                          const QString& orderId, Currency amount, bool posHandlesReceipt,
                          const QDateTime& timeStamp);
QByteArray AbortRequest(const QString& tilloraName, const QString& terminalId, const QString& serviceId);
// A text document. `printLines` is a comma-separated run of output-text elements (JSON objects), as
// the back end sends them; false, with the reason, when they are not that.
bool PrintDocumentRequest(const QString& tilloraName, const QString& terminalId, const QString& serviceId,
                          const QString& printLines, QByteArray& out, QString* error);
QByteArray PrintQRCodeRequest(const QString& tilloraName, const QString& terminalId, const QString& serviceId,
                              const QString& barcodeValue);

// The outcome of a print request's answer: printed only when its result says "Success" (any case).
// Otherwise msg names what the terminal said: its result, error condition and message, or the event
// it sent instead, or that the answer could not be read ("Adyen http statuscode: " for a non-200).
TAdyenResult ReadPrintReply(int httpStatus, const QByteArray& body);

// What a payment asked for; a reply counts as paid only when it names all of it.
struct TPaymentAsked
{
    QString ServiceId;       // this attempt's service id
    QString TransactionId;   // the order
    Currency Amount;
    QString CurrencyCode = QStringLiteral("EUR");
};

// The outcome of a payment reply body (member names matched without regard to case). A "Success"
// is paid only when its service id, transaction, authorised amount and currency are the ones asked;
// such a success for anything else, and a "Partial", leave the payment unknown (OutcomeUnknown) with
// the reason, as a lost answer does. Any other result is a refusal with the terminal's reason.
TTerminalOrderStatus ReadPaymentReply(const QByteArray& body, const TPaymentAsked& asked);
// What confirms a payment (its result "Success") and what refuses it in the terminal service's own
// words (another result, an event instead of a result, the service's own error object).
TExchangeWords PaymentWords();

// Form-style URL decoding ("%xx" and "+" for a blank).
QString UrlDecode(const QString& text);
// The local date-time in ISO 8601 with milliseconds and the offset ("Z" when it is zero).
QString IsoTimeStamp(const QDateTime& when);
// Rules of 53 dashes become 32 and "&nbsp;" a blank, unless the terminal id holds "V400C" (any case).
QString AdaptPrintLinesToTerminal(const QString& printLines, const QString& terminalId);

} // namespace AdyenMessages

// ---------------------------------------------------------------- client

class TAdyenTerminalPayment : public QObject
{
    Q_OBJECT
public:
    TAdyenTerminalPayment(const QString& ApiKeyValue, const QString& TilloraName, const QString& TerminalId,
                          QObject* parent = nullptr);
    ~TAdyenTerminalPayment() override;

    // Time-out of every terminal request in ms; a payment waits for the cardholder.
    static inline int RequestTimeout = 130000;

    // Starts a payment; returns at once. onFinished runs on the main thread.
    void SendOrder(const QString& orderId, int attempt, Currency amount, bool PosHandleReceipt,
                   TTerminalOrderFinished onFinished);
    // Aborts the last payment; returns at once. OnFinished(true) when the abort was answered.
    void CancelOrder(std::function<void(bool)> OnFinished);
    // Prints a text document through the print FIFO; returns at once.
    void PrintOrder(const QString& ServiceId, const QString& ServiceIdSuffix, const QString& FormattedPrintLine,
                    TAdyenResultProc OnFinished);
    // Prints the value as a QR code through the print FIFO; returns at once.
    void PrintQRCode(const QString& ServiceId, const QString& FormattedPrintLine, TAdyenResultProc OnFinished);

    // Clears the request's parameters and body, then adds what every terminal request shares.
    void AddCommonRequestProperties(TZKRestRequest* request) const;

    QString BaseUrl() const { return fBaseUrl; }
    bool PaymentPending() const { return fPaymentPending; }

    // The service id of the last payment request; empty until one was sent. One per process.
    static QString LastServiceId();
    // Tests: forget the last payment's service id.
    static void ResetLastServiceIdForTests();

private:
    // A new client on the endpoint, without the back end's session headers.
    TRESTClient* NewClient(QObject* parent) const;
    void Print(const QByteArray& body, const QString& refusal, TAdyenResultProc OnFinished);

    TRESTClient* fRestClient;
    TZKRestRequest* fRestRequestPayment;
    TZKRestRequest* fRequest;
    QString fBaseUrl;
    QString fSecretKeyValue;    // kept in memory only: never logged, shown or stored
    QString fTilloraName;
    QString fTerminalId;
    bool fPaymentPending = false;
    bool fPaymentCancelled = false;
};

// ---------------------------------------------------------------- print routines

// Prints one receipt on the terminal; the service id is a new random base + tag + the running counter.
void SendPrintHorecaToAdyen(const QString& tag, const QString& TilloraName, const QString& TerminalId,
                            const QString& ApiKey, const QString& PrintLines, TAdyenResultProc OnFinished);
// Prints the tickets of a document ("{||}" between tickets, a QR value between "{!" and "!}"), each
// ticket followed by its QR code. The completion gets a failure when any request failed, after every
// request was sent: the first failure's message and how many tickets the terminal confirmed printing.
void SendPrintTicketsToAdyen(const QString& TilloraName, const QString& TerminalId, const QString& ApiKey,
                             const QString& TicketDocument, TAdyenResultProc OnFinished);

// Takes the QR value, the text between a "{!" and the first "!}" after it (the innermost pair), and
// removes both markers from `text`. A "!}" without a "{!" before it, or a "{!" without an end, stays
// as text; without a pair the value is empty and the text unchanged.
QString ExtractBarcode(QString& text);
QString GenerateRandomString(int length, const QString& characters);

// The process-wide FIFO of terminal print requests (tests and diagnostics).
class TAdyenPrintQueue
{
public:
    static bool Busy();            // a print request is on the wire
    static int PendingCount();     // print requests waiting
    static bool RoutineRunning();  // a receipt or ticket routine is running
    static int RoutinesWaiting();
};
