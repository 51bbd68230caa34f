#pragma once
// REST tables: a memory table that owns one back-end request, its response and a JSON adapter.
// Starting a request returns at once; exchanges of all tables run one at a time, process-wide, and
// complete on the main thread: result built, table filled (only without error), log line, controls,
// the caller's callback, then the result broadcast on the message bus with the table as sender.
#include "core/CurlTransport.h"
#include "core/ExchangeOutcome.h"
#include "core/MemTable.h"
#include "core/RestClient.h"
#include "core/ServerResult.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class TZKRestFDMemTable;
class TZKRESTResponseDataSetAdapter;
struct TRestExchange;

enum class TRESTRequestMethod { rmPOST, rmPUT, rmGET, rmDELETE, rmPATCH };

using TRestCallback = std::function<void(const TServerResult&)>;

// The last answer a request received. Kept after completion, so adapters of other tables can read it.
class TRESTResponse
{
public:
    int StatusCode = 0;
    QString StatusText;
    QByteArray RawBytes;            // the body, already decompressed
    QString ContentType;
    QList<QPair<QByteArray, QByteArray>> Headers;
    QString ErrorMessage;           // transport failure of the last exchange; empty when it got an answer
    // The exchange failed after the connection was up (dropped, timed out): the other side may have
    // carried it out. Ask it what became of the request before sending the request again.
    bool AnswerLost = false;

    QString Content() const { return QString::fromUtf8(RawBytes); }
    // The body as JSON; null when it is empty or not JSON.
    QJsonDocument JSONValue() const;
    void Clear();
};

// Everything needed to send one exchange, fixed when the request is started.
struct TPreparedRequest
{
    TCurlRequest Http;
};

class TZKRestRequest : public QObject
{
    Q_OBJECT
public:
    explicit TZKRestRequest(QObject* parent = nullptr);

    TRESTClient* Client() const { return fClient; }
    void SetClient(TRESTClient* client) { fClient = client; }
    TRESTRequestParameterList& Params() { return fParams; }
    const TRESTRequestParameterList& Params() const { return fParams; }

    TRESTRequestMethod Method = TRESTRequestMethod::rmGET;
    QString Resource;
    QString ResourceSuffix;         // sent percent-encoded as one path segment ("." and ".." too)
    std::optional<QString> Accept;  // unset: the client's; empty: no Accept header
    QString AcceptCharset;          // empty: the client's
    int ConnectTimeout = 0;         // ms; 0: the client's
    int ReadTimeout = 0;            // ms; 0: the client's. The longest wait for the server once connected
    // A redirect is an error result unless the request allows following it (see TRedirects).
    TRedirects Redirects = TRedirects::Refuse;
    // The largest answer taken, counted after decompression; 0: the transport's limit, far above any
    // answer of the back end. A larger answer is an error result.
    qint64 MaxAnswerBytes = 0;
    bool SynchronizedEvents = false;
    // Plain requests to another peer than the back end (the payment terminal) name a road of their own:
    // they run one at a time on that road, beside the back end's queue, neither waiting for it nor
    // holding it up. Empty: the back end's one-at-a-time road.
    QByteArray Road;

    QString GetBodyEncoding() const { return QStringLiteral("UTF-8"); }
    // "Request: <resource>" plus "/<suffix>" when the trimmed suffix is not empty.
    QString RequestText() const;
    // Builds the exchange from the client and the parameters. False, with the reason, when a header
    // value is refused (control characters, or a raw value outside its format) or no client is set.
    bool Prepare(TPreparedRequest& out, QString* error) const;

    // A plain request outside a REST table (images, documents, the error mail): no result building,
    // but the same one-at-a-time road as the tables. Several calls queue up; none aborts another. The
    // handler runs on the main thread with the response and the transport failure text (empty when
    // an answer came). Nothing runs after shutdown began.
    void ExecuteAsync(std::function<void(const TRESTResponse&, const QString& error)> handler);
    const TRESTResponse& Response() const { return fPlainResponse; }

    // Cancels this request's exchanges (queued or running). One of a REST table completes as
    // cancelled; a plain one calls its handler with the failure text.
    void Cancel();

private:
    friend class TZKRestFDMemTable;
    friend class TRestExchangeQueue;
    QPointer<TRESTClient> fClient;
    TRESTRequestParameterList fParams;
    TRESTResponse fPlainResponse;
    TZKRestFDMemTable* fOwnerTable = nullptr;
    std::vector<std::shared_ptr<TRestExchange>> fOwnRoad;   // running on this request's own road
};

// Fills a memory table from the answer of a REST table, under its own root element.
class TZKRESTResponseDataSetAdapter : public QObject
{
    Q_OBJECT
public:
    explicit TZKRESTResponseDataSetAdapter(QObject* parent = nullptr);
    ~TZKRESTResponseDataSetAdapter() override;

    bool Active = true;
    // Refill the dataset whenever the bound table receives an answer without error that carries the
    // root element, before the request's callback runs; an answer without it leaves the dataset as it
    // is. Off: the callback calls UpdateDataSet when it wants the rows.
    bool AutoUpdate = false;
    QString RootElement;            // dotted paths allowed, e.g. "context.paymentTypes"
    // A list the cashier reads: a value that does not fit its field is left empty and marked in the
    // table (MemTable::UnreadableValueAt), and the rest of the answer is taken. Off: such a value fails
    // the fill, and the table keeps what it held. Never for rows a road counts with or decides on.
    bool MarkUnreadableValues = false;

    MemTable* Dataset() const { return fDataset; }
    void SetDataset(MemTable* dataset) { fDataset = dataset; }
    TZKRestFDMemTable* ZKRestFDMemTable() const { return fTable; }
    // Binds to the table's answer (and registers for automatic updates).
    void SetZKRestFDMemTable(TZKRestFDMemTable* table);
    // For a table's own adapter: read this response directly.
    void SetResponse(const TRESTResponse* response) { fResponse = response; }

    // Replaces the dataset's rows with what the answer holds at the root; an empty answer empties it.
    // False, with the reason, when the answer is not readable JSON or the fill fails.
    bool UpdateDataSet(QString* error = nullptr);
    // The values the last UpdateDataSet left empty (MarkUnreadableValues), each as its table names it;
    // UpdateDataSet names them in the request log as well (an unreadable answer, never mailed).
    const QStringList& UnreadableValues() const { return fUnreadable; }
    void ClearDataSet();

private:
    friend class TZKRestFDMemTable;
    const TRESTResponse* CurrentResponse() const;
    QPointer<MemTable> fDataset;
    QPointer<TZKRestFDMemTable> fTable;
    const TRESTResponse* fResponse = nullptr;
    QStringList fUnreadable;
};

class TZKRestFDMemTable : public MemTable
{
    Q_OBJECT
public:
    explicit TZKRestFDMemTable(QObject* parent = nullptr);
    ~TZKRestFDMemTable() override;

    TZKRestRequest* RestRequest() const { return fRestRequest; }
    TZKRestRequest* GetRestRequest() const { return fRestRequest; }
    TRESTResponse& RestResponse() { return fRestResponse; }
    const TRESTResponse& RestResponse() const { return fRestResponse; }
    TZKRESTResponseDataSetAdapter* RestResponseDataSetAdapter() const { return fRestResponseDataSetAdapter; }
    TRESTRequestParameterList& RestRequestParams() { return fRestRequest->Params(); }

    // Starts the request and returns at once. OnFinished (may be empty) runs on the main thread for
    // every outcome, errors included, unless the application is shutting down.
    void RestRequestExecuteAsync(TRestCallback OnFinished = {}, bool AutoEnableDisableControls = false);
    // The same for a look-up whose caller reads the answer itself (what became of an exchange whose
    // answer was lost): no table is filled from it, and an answer that failed or cannot be read is no
    // program fault (logged as an unknown outcome, not mailed): the caller takes it as "not known".
    void RestRequestLookUpAsync(TRestCallback OnFinished);
    // The outcome of the last answer as the back end's "notification" form and the HTTP status give it.
    TServerResult ProcessRequestResult() const;
    bool RequestCancelled() const { return fCancelled; }

    // The table's exchange moves money or admits a visitor: from now on the result of each of its
    // exchanges is made from the rule's outcome alone (core/ExchangeOutcome) under these words, and
    // the table is filled only from a confirmation. Set again where the words depend on the request.
    void SetExchangeWords(TExchangeWords Words) { fExchangeWords = std::move(Words); }
    // The rule's outcome of the last exchange of such a table (NotSent before the first).
    TExchangeOutcome ExchangeOutcome() const { return fExchangeOutcome; }

    // Sends a TRestLog on the bus (secrets redacted); OutcomeUnknown, Unreadable and NoAnswer as TRestLog
    // reads them.
    static void SendLog(const QString& LogLine, bool IsError, bool OutcomeUnknown = false, bool Unreadable = false,
                        bool NoAnswer = false);

    // An exchange read by the rule (it has its words) has a road that settles an unclear answer itself:
    // it looks up what the answer left, or tells the cashier, before anything goes again. A failure
    // after its request went out, or an answer that cannot be read, is then logged as an unknown
    // outcome, not mailed as a program fault.
    bool UnclearAnswerIsLookedUp() const { return fExchangeWords.has_value(); }

    // Adapters of other tables bound to this table's answer.
    const QList<QPointer<TZKRESTResponseDataSetAdapter>>& BoundAdapters() const { return fBoundAdapters; }

private:
    friend class TZKRESTResponseDataSetAdapter;
    friend class TZKRestRequest;
    friend class TRestExchangeQueue;
    void Execute(TRestCallback OnFinished, bool AutoEnableDisableControls, bool LookUp);
    void Bind(TZKRESTResponseDataSetAdapter* adapter);
    void Unbind(TZKRESTResponseDataSetAdapter* adapter);

    TZKRestRequest* fRestRequest;
    TRESTResponse fRestResponse;
    TZKRESTResponseDataSetAdapter* fRestResponseDataSetAdapter;
    QList<QPointer<TZKRESTResponseDataSetAdapter>> fBoundAdapters;
    bool fCancelled = false;
    std::optional<TExchangeWords> fExchangeWords;
    TExchangeOutcome fExchangeOutcome = TExchangeOutcome::NotSent;
};

// The process-wide road of REST-table exchanges: one at a time, in the order they were started.
class TRestExchangeQueue
{
public:
    // Set by the start-up when the application begins to quit: no completion runs any more (no
    // callback, no broadcast), running and queued exchanges are aborted.
    static void BeginShutdown();
    static bool Terminating();
    // Tests: undo BeginShutdown.
    static void ResetForTests();
    static int PendingCount();      // queued, not yet sent
    static bool Busy();             // an exchange is on the wire

private:
    friend class TZKRestFDMemTable;
    friend class TZKRestRequest;
    static void Enqueue(std::shared_ptr<TRestExchange> exchange);
    static void StartNext();
    static void Finished(const std::shared_ptr<TRestExchange>& exchange);
    static void Complete(const std::shared_ptr<TRestExchange>& exchange);
    static void CompletePlain(const std::shared_ptr<TRestExchange>& exchange);
    static void CompleteLater(std::shared_ptr<TRestExchange> exchange);
    static void Cancel(TZKRestFDMemTable* table);
    static void CancelPlain(TZKRestRequest* request);
    static void Forget(TZKRestFDMemTable* table);
};
