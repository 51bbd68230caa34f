#include "core/ZelkoraRest.h"

#include "core/Logging.h"
#include "core/MessageBus.h"
#include "core/TlsTrust.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QMetaObject>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <deque>
#include <exception>

// One exchange, fixed when it was started: of a REST table, or a plain one of a request.
struct TRestExchange
{
    QPointer<TZKRestFDMemTable> Table;
    bool Plain = false;
    QPointer<TZKRestRequest> PlainRequest;
    std::function<void(const TRESTResponse&, const QString&)> PlainHandler;
    TPreparedRequest Prepared;
    std::shared_ptr<TCurlJob> Job;
    TRestCallback OnFinished;
    bool AutoControls = false;
    bool LookUp = false;   // read by its caller alone: nothing filled, an unclear answer is no fault
    QString RequestText;
    bool Cancelled = false;

    // What came back.
    bool Answered = false;          // an HTTP status arrived
    int Status = 0;
    QString StatusText;
    QByteArray Bytes;
    QString ContentType;
    QList<QPair<QByteArray, QByteArray>> Headers;
    bool TransportFailed = false;
    bool AnswerLost = false;
    QString FailureText;
};

namespace {

struct TQueueState
{
    std::deque<std::shared_ptr<TRestExchange>> Pending;
    std::shared_ptr<TRestExchange> Running;
    bool Terminating = false;
    bool QuitHooked = false;
};

TQueueState& Queue()
{
    static TQueueState state;
    return state;
}

// Runs one step of a completion; a listener or handler that throws is logged and stops nothing else.
template <typename F>
void Guarded(const char* what, F&& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        WriteToLog().Error(QStringLiteral("Fout in %1: %2").arg(QLatin1String(what), QString::fromUtf8(e.what())));
    } catch (...) {
        WriteToLog().Error(QStringLiteral("Onbekende fout in %1").arg(QLatin1String(what)));
    }
}

bool OnMainThread()
{
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

bool IsTokenChar(QChar c)
{
    static const QString extra = QStringLiteral("!#$%&'*+-.^_`|~");
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || extra.contains(c);
}

bool HasControlCharacters(const QString& value)
{
    for (QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return true;
    return false;
}

bool RawValueAllowed(const QString& value, TRestRawFormat format)
{
    if (HasControlCharacters(value))
        return false;
    static const QRegularExpression idList(QStringLiteral("^[0-9,]*$"));
    static const QRegularExpression isoDate(QStringLiteral("^[0-9TZ:.+ -]*$"));
    static const QRegularExpression bearer(QStringLiteral("^(Bearer [A-Za-z0-9._~+/-]+=*)?$"));
    switch (format) {
    case TRestRawFormat::rfText: return true;
    case TRestRawFormat::rfIdList: return idList.match(value).hasMatch();
    case TRestRawFormat::rfIsoDateTime: return isoDate.match(value).hasMatch();
    case TRestRawFormat::rfBearer: return bearer.match(value).hasMatch();
    }
    return false;
}

QByteArray Encode(const QString& value)
{
    return QUrl::toPercentEncoding(value);
}

// Reads the back end's result object; members are matched without regard to case.
bool ReadServerResult(const QByteArray& content, TServerResult& out)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject obj = doc.object();
    QJsonValue message, confirmation, type, notification;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const QString key = it.key().toLower();
        if (key == u"message")
            message = it.value();
        else if (key == u"confirmationmessage")
            confirmation = it.value();
        else if (key == u"notificationtype")
            type = it.value();
        else if (key == u"notification")
            notification = it.value();
    }
    const auto text = [](const QJsonValue& v, QString& into) {
        if (v.isUndefined() || v.isNull())
            return true;
        if (!v.isString())
            return false;
        into = v.toString();
        return true;
    };
    const auto number = [](const QJsonValue& v, int& into) {
        if (v.isUndefined() || v.isNull())
            return true;
        if (!v.isDouble())
            return false;
        into = v.toInt();
        return true;
    };
    TServerResult r;
    int typeNumber = 0;
    int notificationNumber = 0;
    if (!text(message, r.Message) || !text(confirmation, r.ConfirmationMessage) || !number(type, typeNumber)
        || !number(notification, notificationNumber))
        return false;
    r.SetNotificationType(static_cast<TNotificationType>(typeNumber & 0xFF));
    r.SetNotification(notificationNumber);
    out = r;
    return true;
}

// Copies what the transport brought into the exchange.
void TakeResult(TRestExchange& ex)
{
    const TCurlResult& r = ex.Job->Result;
    // An unfollowed redirect is an answer too: its status is kept, so it never reads as "nothing went out".
    ex.Answered = r.Answered && (!r.Failed || r.Redirected);
    ex.Status = r.Status;
    ex.StatusText = r.StatusText;
    ex.Bytes = r.Body;
    ex.ContentType = r.ContentType;
    ex.Headers = r.Headers;
    // HTTP error statuses (4xx, 5xx) are answers; only failures of the transport count as failures.
    if (r.Failed) {
        ex.TransportFailed = true;
        ex.AnswerLost = r.AnswerLost;
        ex.FailureText = r.Aborted && !ex.Cancelled ? TCurlTransport::TimeoutText() : r.FailureText;
        if (ex.Cancelled)
            ex.FailureText = QStringLiteral("Afgebroken.");
    }
}

// The suffix as one path segment: every reserved character encoded, and a segment of only dots
// (which URL handling would take as "this" or "the parent" folder) encoded as well.
QByteArray EncodeSegment(const QString& value)
{
    QByteArray out = QUrl::toPercentEncoding(value);
    if (!out.isEmpty() && std::all_of(out.begin(), out.end(), [](char c) { return c == '.'; }))
        out.replace(".", "%2E");
    return out;
}

} // namespace

// ---------------------------------------------------------------- TRESTResponse

QJsonDocument TRESTResponse::JSONValue() const
{
    return QJsonDocument::fromJson(RawBytes);
}

void TRESTResponse::Clear()
{
    *this = TRESTResponse();
}

// ---------------------------------------------------------------- TZKRestRequest

TZKRestRequest::TZKRestRequest(QObject* parent) : QObject(parent) {}

QString TZKRestRequest::RequestText() const
{
    QString text = QStringLiteral("Request: ") + Resource;
    if (!ResourceSuffix.trimmed().isEmpty())
        text += QLatin1Char('/') + ResourceSuffix;
    return text;
}

bool TZKRestRequest::Prepare(TPreparedRequest& out, QString* error) const
{
    const auto refuse = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!fClient)
        return refuse(QStringLiteral("Geen verbinding met de server ingesteld voor %1.").arg(Resource));
    const TRESTClient& client = *fClient;

    // Default headers first, in their order; a request parameter of the same name takes that place.
    std::vector<const TRESTRequestParameter*> params;
    for (const auto& p : client.Params())
        params.push_back(&p);
    for (const auto& p : fParams) {
        bool replaced = false;
        for (auto& existing : params) {
            if (existing->Name.compare(p.Name, Qt::CaseInsensitive) == 0) {
                existing = &p;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            params.push_back(&p);
    }

    const bool bodyMethod = Method == TRESTRequestMethod::rmPOST || Method == TRESTRequestMethod::rmPUT
                            || Method == TRESTRequestMethod::rmPATCH;
    QByteArray query;
    QByteArray form;
    const auto addPair = [](QByteArray& into, const TRESTRequestParameter& p) {
        if (!into.isEmpty())
            into += '&';
        into += Encode(p.Name) + '=' + Encode(p.Value);
    };
    for (const auto* p : params) {
        if (p->Kind == TRESTRequestParameterKind::pkQUERY)
            addPair(query, *p);
        else if (p->Kind == TRESTRequestParameterKind::pkGETorPOST)
            addPair(bodyMethod ? form : query, *p);
    }

    QString base = client.BaseURL.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QByteArray url = base.toUtf8();
    if (!Resource.isEmpty())
        url += '/' + QUrl::toPercentEncoding(Resource, "/");
    if (!ResourceSuffix.trimmed().isEmpty())
        url += '/' + EncodeSegment(ResourceSuffix);
    if (!query.isEmpty())
        url += '?' + query;
    const QUrl qurl = QUrl::fromEncoded(url, QUrl::StrictMode);
    const QString scheme = qurl.scheme().toLower();
    if (!qurl.isValid() || (scheme != u"https" && scheme != u"http") || qurl.host().isEmpty())
        return refuse(QStringLiteral("Ongeldig serveradres: %1").arg(QString::fromUtf8(url)));

    TCurlRequest request;
    request.Url = url;
    const QString accept = Accept.has_value() ? *Accept : client.Accept;
    if (HasControlCharacters(accept) || HasControlCharacters(AcceptCharset) || HasControlCharacters(client.AcceptCharset)
        || HasControlCharacters(client.UserAgent) || HasControlCharacters(client.AcceptEncoding)
        || HasControlCharacters(client.PeerVerifyName))
        return refuse(QStringLiteral("Ongeldige instelling van de verbinding voor %1.").arg(Resource));
    if (!accept.isEmpty())
        request.Headers.append({"Accept", accept.toUtf8()});
    else
        request.RemoveAccept = true;
    const QString charset = AcceptCharset.isEmpty() ? client.AcceptCharset : AcceptCharset;
    if (!charset.isEmpty())
        request.Headers.append({"Accept-Charset", charset.toUtf8()});
    request.UserAgent = client.UserAgent.toUtf8();
    request.AcceptEncoding = client.AcceptEncoding.isEmpty() ? QByteArray("gzip, deflate") : client.AcceptEncoding.toUtf8();

    const TRESTRequestParameter* bodyParam = nullptr;
    for (const auto* p : params) {
        if (p->Kind == TRESTRequestParameterKind::pkREQUESTBODY) {
            if (!bodyParam)
                bodyParam = p;
            continue;
        }
        if (p->Kind != TRESTRequestParameterKind::pkHTTPHEADER)
            continue;
        if (p->Name.isEmpty() || !std::all_of(p->Name.begin(), p->Name.end(), IsTokenChar))
            return refuse(QStringLiteral("Ongeldige naam van een parameter: '%1'.").arg(p->Name));
        QByteArray value;
        if (p->DoNotEncode) {
            if (!RawValueAllowed(p->Value, p->RawFormat))
                return refuse(QStringLiteral("Ongeldige waarde voor parameter '%1'.").arg(p->Name));
            value = p->Value.toUtf8();
        } else {
            value = Encode(p->Value);
        }
        // An empty header is still sent; a later parameter of the same name replaces an earlier one.
        const QByteArray name = p->Name.toLatin1();
        request.Headers.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
        request.Headers.append({name, value});
    }

    QString contentType;
    if (bodyParam) {
        request.Body = bodyParam->Bytes.isEmpty() ? bodyParam->Value.toUtf8() : bodyParam->Bytes;
        request.HasBody = true;
        contentType = !bodyParam->ContentType.isEmpty() ? bodyParam->ContentType
                      : !client.ContentType.isEmpty()   ? client.ContentType
                                                        : QStringLiteral("application/json");
    } else if (bodyMethod && !form.isEmpty()) {
        request.Body = form;
        request.HasBody = true;
        contentType = QStringLiteral("application/x-www-form-urlencoded");
    } else if (bodyMethod) {
        contentType = client.ContentType;
    }
    if (!contentType.isEmpty()) {
        if (HasControlCharacters(contentType))
            return refuse(QStringLiteral("Ongeldig inhoudstype: '%1'.").arg(contentType));
        request.Headers.append({"Content-Type", contentType.toUtf8()});
    }

    request.Redirects = Redirects;
    if (MaxAnswerBytes > 0)
        request.MaxBodyBytes = MaxAnswerBytes;
    // Each time-out holds on its own: the read time-out of a request also when it is shorter than the
    // connect time-out of the client.
    request.ReadTimeoutMs = std::max(1, ReadTimeout > 0 ? ReadTimeout : client.ReadTimeout);
    request.ConnectTimeoutMs = std::max(1, ConnectTimeout > 0 ? ConnectTimeout : client.ConnectTimeout);
    request.PeerVerifyName = client.PeerVerifyName.trimmed();
    // The CA bundle of SSL_CERT_FILE is read on the way to the first secure exchange, not at start-up.
    TTlsTrust::EnsureEnvironmentApplied();
    request.ExtraCaPem = TTlsTrust::ExtraCaPem();

    switch (Method) {
    case TRESTRequestMethod::rmGET: request.Verb = "GET"; break;
    case TRESTRequestMethod::rmPOST: request.Verb = "POST"; break;
    case TRESTRequestMethod::rmPUT: request.Verb = "PUT"; break;
    case TRESTRequestMethod::rmDELETE: request.Verb = "DELETE"; break;
    case TRESTRequestMethod::rmPATCH: request.Verb = "PATCH"; break;
    }
    out.Http = request;
    return true;
}

void TZKRestRequest::ExecuteAsync(std::function<void(const TRESTResponse&, const QString&)> handler)
{
    Q_ASSERT(OnMainThread());
    if (TRestExchangeQueue::Terminating())
        return;
    auto ex = std::make_shared<TRestExchange>();
    ex->Plain = true;
    ex->PlainRequest = this;
    ex->PlainHandler = std::move(handler);
    ex->RequestText = RequestText();
    QString refused;
    if (!Prepare(ex->Prepared, &refused)) {
        ex->TransportFailed = true;
        ex->FailureText = refused;
        TRestExchangeQueue::CompleteLater(ex);
        return;
    }
    if (Road.isEmpty()) {
        TRestExchangeQueue::Enqueue(ex);
        return;
    }
    // A road of its own: straight to the wire, at most once like every exchange.
    fOwnRoad.push_back(ex);
    ex->Job = std::make_shared<TCurlJob>();
    ex->Job->Request = ex->Prepared.Http;
    std::weak_ptr<TRestExchange> weak = ex;
    QPointer<TZKRestRequest> self = this;
    ex->Job->OnDone = [weak, self] {
        auto ex = weak.lock();
        if (!ex || !self)
            return;
        std::erase(self->fOwnRoad, ex);
        TakeResult(*ex);
        TRestExchangeQueue::CompletePlain(ex);
    };
    TCurlTransport::Start(ex->Job, Road);
}

void TZKRestRequest::Cancel()
{
    for (const auto& ex : fOwnRoad) {
        ex->Cancelled = true;
        ex->Job->Abort();
    }
    TRestExchangeQueue::CancelPlain(this);
    if (fOwnerTable)
        TRestExchangeQueue::Cancel(fOwnerTable);
}

// ---------------------------------------------------------------- TZKRESTResponseDataSetAdapter

TZKRESTResponseDataSetAdapter::TZKRESTResponseDataSetAdapter(QObject* parent) : QObject(parent) {}

TZKRESTResponseDataSetAdapter::~TZKRESTResponseDataSetAdapter()
{
    if (fTable)
        fTable->Unbind(this);
}

void TZKRESTResponseDataSetAdapter::SetZKRestFDMemTable(TZKRestFDMemTable* table)
{
    if (fTable == table)
        return;
    if (fTable)
        fTable->Unbind(this);
    fTable = table;
    fResponse = nullptr;
    if (table)
        table->Bind(this);
}

const TRESTResponse* TZKRESTResponseDataSetAdapter::CurrentResponse() const
{
    if (fTable)
        return &fTable->RestResponse();
    return fResponse;
}

void TZKRESTResponseDataSetAdapter::ClearDataSet()
{
    if (!fDataset)
        return;
    if (!fDataset->Active() && fDataset->FieldCount() > 0)
        fDataset->Open();
    if (fDataset->Active())
        fDataset->EmptyDataSet();
}

bool TZKRESTResponseDataSetAdapter::UpdateDataSet(QString* error)
{
    if (!fDataset) {
        if (error)
            *error = QStringLiteral("Adapter %1 heeft geen tabel om te vullen.").arg(objectName());
        return false;
    }
    const TRESTResponse* response = CurrentResponse();
    const QByteArray bytes = response ? response->RawBytes : QByteArray();
    fUnreadable.clear();
    try {
        if (bytes.trimmed().isEmpty()) {
            ClearDataSet();
            return true;
        }
        QString why;
        QList<TUnreadableValue> unreadable;
        const bool filled = fDataset->LoadFromJson(bytes, RootElement, &why, MarkUnreadableValues ? &unreadable : nullptr);
        const QString table = fDataset->objectName().isEmpty() ? QStringLiteral("(zonder naam)") : fDataset->objectName();
        for (const TUnreadableValue& v : unreadable)
            fUnreadable << QStringLiteral("Tabel %1, %2").arg(table, v.Text());
        if (!fUnreadable.isEmpty()) {
            // Whoever asks for the rows (the completion or the request's own handler): the values left
            // empty are named once, as an answer that could not be read, and never mailed.
            const TZKRestFDMemTable* owner = fTable ? fTable.data() : qobject_cast<const TZKRestFDMemTable*>(fDataset.data());
            const QString request = owner ? owner->RestRequest()->RequestText() : objectName();
            const QString line = QStringLiteral("Antwoord niet gelezen: ") + request
                                 + QStringLiteral(": leeg gelaten en gemarkeerd: ") + fUnreadable.join(QStringLiteral("; "));
            Guarded("een luisteraar naar het verzoeklog", [&] { TZKRestFDMemTable::SendLog(line, false, false, true); });
        }
        if (!filled) {
            if (error)
                *error = why.isEmpty() ? QStringLiteral("Het antwoord is geen leesbare JSON.") : why;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    } catch (...) {
        if (error)
            *error = QStringLiteral("Onbekende fout bij het vullen van %1.").arg(fDataset->objectName());
    }
    return false;
}

// ---------------------------------------------------------------- TZKRestFDMemTable

TZKRestFDMemTable::TZKRestFDMemTable(QObject* parent)
    : MemTable(parent),
      fRestRequest(new TZKRestRequest(this)),
      fRestResponseDataSetAdapter(new TZKRESTResponseDataSetAdapter(this))
{
    fRestRequest->setObjectName(QStringLiteral("RestRequest"));
    fRestRequest->fOwnerTable = this;
    fRestResponseDataSetAdapter->setObjectName(QStringLiteral("RestResponseDataSetAdapter"));
    fRestResponseDataSetAdapter->SetResponse(&fRestResponse);
    fRestResponseDataSetAdapter->SetDataset(this);
}

TZKRestFDMemTable::~TZKRestFDMemTable()
{
    TRestExchangeQueue::Forget(this);
    for (const auto& adapter : fBoundAdapters)
        if (adapter)
            adapter->fTable = nullptr;
}

void TZKRestFDMemTable::Bind(TZKRESTResponseDataSetAdapter* adapter)
{
    if (!fBoundAdapters.contains(adapter))
        fBoundAdapters.append(adapter);
}

void TZKRestFDMemTable::Unbind(TZKRESTResponseDataSetAdapter* adapter)
{
    fBoundAdapters.removeAll(adapter);
    fBoundAdapters.removeAll(nullptr);
}

void TZKRestFDMemTable::SendLog(const QString& LogLine, bool IsError, bool OutcomeUnknown, bool Unreadable,
                                bool NoAnswer)
{
    // Lines are written to the log and error lines are mailed: no password, token or key goes out. An
    // unknown outcome, an unreadable answer or no answer at all is no program fault: never mailed.
    TMsg::Send(TRestLog{RedactSecrets(LogLine), IsError && !OutcomeUnknown && !Unreadable && !NoAnswer, OutcomeUnknown,
                        Unreadable, NoAnswer});
}

void TZKRestFDMemTable::RestRequestLookUpAsync(TRestCallback OnFinished)
{
    Execute(std::move(OnFinished), false, true);
}

void TZKRestFDMemTable::RestRequestExecuteAsync(TRestCallback OnFinished, bool AutoEnableDisableControls)
{
    Execute(std::move(OnFinished), AutoEnableDisableControls, false);
}

void TZKRestFDMemTable::Execute(TRestCallback OnFinished, bool AutoEnableDisableControls, bool LookUp)
{
    Q_ASSERT(OnMainThread());
    auto ex = std::make_shared<TRestExchange>();
    ex->Table = this;
    ex->LookUp = LookUp;
    ex->OnFinished = std::move(OnFinished);
    ex->AutoControls = AutoEnableDisableControls;
    ex->RequestText = fRestRequest->RequestText();
    if (AutoEnableDisableControls)
        DisableControls();
    Guarded("een luisteraar naar het verzoeklog", [&] { SendLog(ex->RequestText, false); });
    fRestResponseDataSetAdapter->AutoUpdate = false;
    if (TRestExchangeQueue::Terminating())
        return;

    QString refused;
    if (!fRestRequest->Prepare(ex->Prepared, &refused)) {
        ex->TransportFailed = true;
        ex->FailureText = refused;
        TRestExchangeQueue::CompleteLater(ex);
        return;
    }
    TRestExchangeQueue::Enqueue(ex);
}

TServerResult TZKRestFDMemTable::ProcessRequestResult() const
{
    TServerResult r;
    if (fCancelled) {
        r.StatusCode = -1;
        return r;
    }
    const int status = fRestResponse.StatusCode;
    const QByteArray& content = fRestResponse.RawBytes;
    if (status == 401) {
        TServerResult read;
        if (ReadServerResult(content, read))
            r = read;
        r.StatusCode = 401;
        r.SetNotificationType(TNotificationType::ErrorPopup);
    } else if (QLatin1StringView(content).contains(QLatin1StringView("\"notification\""), Qt::CaseInsensitive)) {
        if (ReadServerResult(content, r)) {
            r.StatusCode = status;
        } else {
            r = TServerResult();
            if (status == 200) {
                r.StatusCode = 200;
                r.SetNotificationType(TNotificationType::Information);
            } else {
                r.StatusCode = -1;
                r.SetNotificationType(TNotificationType::Error);
            }
        }
    } else {
        r.StatusCode = status;
        r.SetNotificationType(TNotificationType::Information);
    }
    if (r.StatusCode != 200 && !r.HasError())
        r.SetNotificationType(TNotificationType::Error);
    r.SetEnums();
    // The reply's own number may name a harmless type; an answer other than 200 is still a failure.
    if (r.StatusCode != 200 && !r.HasError())
        r.SetNotificationType(TNotificationType::Error);
    return r;
}

// ---------------------------------------------------------------- TRestExchangeQueue

namespace {

// Whether the answer holds the (dotted) root element; names compared without regard to case.
bool AnswerCarries(const QJsonDocument& doc, const QString& root)
{
    if (root.trimmed().isEmpty())
        return !doc.isNull();
    QJsonValue at = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue();
    for (const QString& part : root.split(u'.', Qt::SkipEmptyParts)) {
        if (!at.isObject())
            return false;
        const QJsonObject obj = at.toObject();
        bool found = false;
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            if (it.key().compare(part, Qt::CaseInsensitive) == 0) {
                at = it.value();
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

} // namespace

bool TRestExchangeQueue::Terminating()
{
    return Queue().Terminating;
}

void TRestExchangeQueue::BeginShutdown()
{
    auto& q = Queue();
    q.Terminating = true;
    q.Pending.clear();
    if (q.Running && q.Running->Job)
        q.Running->Job->Abort();
}

void TRestExchangeQueue::ResetForTests()
{
    auto& q = Queue();
    q.Terminating = false;
    q.Pending.clear();
}

int TRestExchangeQueue::PendingCount()
{
    return int(Queue().Pending.size());
}

bool TRestExchangeQueue::Busy()
{
    return Queue().Running != nullptr;
}

void TRestExchangeQueue::Enqueue(std::shared_ptr<TRestExchange> exchange)
{
    auto& q = Queue();
    if (!q.QuitHooked && QCoreApplication::instance()) {
        q.QuitHooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         QCoreApplication::instance(), [] { BeginShutdown(); });
    }
    q.Pending.push_back(std::move(exchange));
    StartNext();
}

void TRestExchangeQueue::StartNext()
{
    auto& q = Queue();
    while (!q.Running && !q.Pending.empty() && !q.Terminating) {
        auto ex = q.Pending.front();
        q.Pending.pop_front();
        if (ex->Plain ? !ex->PlainRequest : !ex->Table)
            continue;
        q.Running = ex;
        ex->Job = std::make_shared<TCurlJob>();
        ex->Job->Request = ex->Prepared.Http;
        std::weak_ptr<TRestExchange> weak = ex;
        ex->Job->OnDone = [weak] {
            if (auto ex = weak.lock())
                Finished(ex);
        };
        TCurlTransport::Start(ex->Job);
    }
}

void TRestExchangeQueue::Finished(const std::shared_ptr<TRestExchange>& ex)
{
    auto& q = Queue();
    if (q.Running != ex)
        return;
    q.Running.reset();
    if (q.Terminating)
        return;
    TakeResult(*ex);
    // The next exchange goes on the wire while this one completes.
    StartNext();
    if (ex->Plain)
        CompletePlain(ex);
    else
        Complete(ex);
}

void TRestExchangeQueue::CompleteLater(std::shared_ptr<TRestExchange> exchange)
{
    QObject* context = QCoreApplication::instance();
    if (!context)
        return;
    QMetaObject::invokeMethod(context, [exchange] {
        if (exchange->Plain)
            CompletePlain(exchange);
        else
            Complete(exchange);
    }, Qt::QueuedConnection);
}

void TRestExchangeQueue::Cancel(TZKRestFDMemTable* table)
{
    auto& q = Queue();
    if (q.Running && !q.Running->Plain && q.Running->Table == table) {
        q.Running->Cancelled = true;
        q.Running->Job->Abort();
    }
    for (auto it = q.Pending.begin(); it != q.Pending.end();) {
        if (!(*it)->Plain && (*it)->Table == table) {
            (*it)->Cancelled = true;
            CompleteLater(*it);
            it = q.Pending.erase(it);
        } else {
            ++it;
        }
    }
}

void TRestExchangeQueue::CancelPlain(TZKRestRequest* request)
{
    auto& q = Queue();
    if (q.Running && q.Running->Plain && q.Running->PlainRequest == request) {
        q.Running->Cancelled = true;
        q.Running->Job->Abort();
    }
    for (auto it = q.Pending.begin(); it != q.Pending.end();) {
        if ((*it)->Plain && (*it)->PlainRequest == request) {
            (*it)->Cancelled = true;
            (*it)->TransportFailed = true;
            (*it)->FailureText = QStringLiteral("Afgebroken.");
            CompleteLater(*it);
            it = q.Pending.erase(it);
        } else {
            ++it;
        }
    }
}

void TRestExchangeQueue::Forget(TZKRestFDMemTable* table)
{
    auto& q = Queue();
    if (q.Running && !q.Running->Plain && q.Running->Table == table) {
        q.Running->Cancelled = true;
        q.Running->Job->Abort();
    }
    for (auto it = q.Pending.begin(); it != q.Pending.end();)
        it = (!(*it)->Plain && ((*it)->Table == table || !(*it)->Table)) ? q.Pending.erase(it) : it + 1;
}

void TRestExchangeQueue::CompletePlain(const std::shared_ptr<TRestExchange>& ex)
{
    QPointer<TZKRestRequest> request = ex->PlainRequest;
    if (!request || Terminating())
        return;
    TRESTResponse& response = request->fPlainResponse;
    response.Clear();
    response.StatusCode = ex->Status;
    response.StatusText = ex->StatusText;
    response.RawBytes = ex->Bytes;
    response.ContentType = ex->ContentType;
    response.Headers = ex->Headers;
    response.ErrorMessage = ex->FailureText;
    response.AnswerLost = ex->AnswerLost;
    if (ex->PlainHandler)
        Guarded("de afhandeling van een verzoek", [&] { ex->PlainHandler(response, ex->FailureText); });
}

void TRestExchangeQueue::Complete(const std::shared_ptr<TRestExchange>& ex)
{
    QPointer<TZKRestFDMemTable> table = ex->Table;
    if (!table || Terminating())
        return;

    // The table keeps this answer; adapters of other tables read it from here.
    TRESTResponse& response = table->fRestResponse;
    response.Clear();
    // Without a whole answer there is no HTTP status to speak of.
    response.StatusCode = ex->Answered ? ex->Status : 0;
    response.StatusText = ex->StatusText;
    response.RawBytes = ex->Bytes;
    response.ContentType = ex->ContentType;
    response.Headers = ex->Headers;
    response.ErrorMessage = ex->FailureText;
    response.AnswerLost = ex->AnswerLost;
    table->fCancelled = ex->Cancelled;

    const QString& text = ex->RequestText;
    const auto errorLine = [&](const QString& what) {
        return QStringLiteral("ERROR request: ") + text + QStringLiteral(", Exception: ") + what
               + QStringLiteral("\nRESPONSE: ") + response.Content();
    };
    const auto sendLog = [](const QString& line, bool isError, bool outcomeUnknown = false, bool unreadable = false,
                            bool noAnswer = false) {
        Guarded("een luisteraar naar het verzoeklog",
                [&] { TZKRestFDMemTable::SendLog(line, isError, outcomeUnknown, unreadable, noAnswer); });
    };

    std::optional<TServerResult> result;
    if (ex->TransportFailed && !ex->Cancelled) {
        result = table->ProcessRequestResult();
        if (!result->HasError())
            result->SetNotificationType(TNotificationType::Error);
        // What failed is named, also when the missing status made the result an error already.
        result->Message = ex->FailureText;
        // Once the request went out (an answer began or came), the other side may have done the work.
        const bool wentOut = response.AnswerLost || response.StatusCode != 0;
        // The transport that brought no answer (no connection, refused, timed out, dropped, a redirect not
        // followed) is no program fault: the result says so to the cashier; nothing is mailed. A request
        // that could not even be built (no job) is one.
        const bool noAnswer = ex->Job != nullptr;
        sendLog(errorLine(ex->FailureText), true, ex->LookUp || (table->UnclearAnswerIsLookedUp() && wentOut), false,
                noAnswer);
    }
    if (!result)
        result = table->ProcessRequestResult();
    // An exchange that moves money is read once, by the rule; its result is made from that reading.
    const bool judged = table->fExchangeWords.has_value();
    if (judged) {
        table->fExchangeOutcome = JudgeExchange(response, *table->fExchangeWords);
        result = ResultOfOutcome(table->fExchangeOutcome, response);
        if (table->fCancelled)
            result->StatusCode = -1;
        // A 2xx whose body cannot be read is logged as an unknown outcome: the money may have moved, and
        // the road looks it up or tells the cashier; it is no program fault to mail.
        if (table->fExchangeOutcome == TExchangeOutcome::Unknown && response.StatusCode >= 200
            && response.StatusCode < 300 && !response.RawBytes.trimmed().isEmpty() && !JsonObjectOf(response.RawBytes))
            sendLog(errorLine(QStringLiteral("het antwoord is geen leesbare JSON")), true, true);
    }

    if (ex->LookUp && !judged && response.StatusCode >= 200 && response.StatusCode < 300
        && !JsonObjectOf(response.RawBytes))
        sendLog(errorLine(QStringLiteral("het antwoord is geen leesbare JSON")), true, true);

    // An answer the back end sent that cannot be read is no program fault: the request's road tells the
    // cashier what it means; the log names the answer and the value, never the whole answer.
    const auto unreadableLine = [&](const QString& what) {
        sendLog(QStringLiteral("Antwoord niet gelezen: ") + text + QStringLiteral(": ") + what, false, false, true);
    };
    if (!result->HasError() && table && !ex->LookUp) {
        QString fillError;
        bool filled = table->fRestResponseDataSetAdapter->UpdateDataSet(&fillError);
        if (filled) {
            // Other tables bound to this answer are refilled before the caller's handler runs, each only
            // from an answer that carries its element.
            const auto adapters = table->fBoundAdapters;
            std::optional<QJsonDocument> doc;
            for (const auto& adapter : adapters) {
                if (!adapter || !adapter->AutoUpdate)
                    continue;
                if (!doc)
                    doc = QJsonDocument::fromJson(response.RawBytes);
                if (!AnswerCarries(*doc, adapter->RootElement))
                    continue;
                if (!adapter->UpdateDataSet(&fillError)) {
                    filled = false;
                    break;
                }
            }
        }
        if (!filled) {
            // The reading of this answer fails, nothing more: the table keeps what it held and the road
            // gets an error naming the answer. What the back end confirmed stays confirmed: a judged road
            // reads what it needs from the answer itself.
            unreadableLine(fillError);
            if (!judged) {
                result->SetNotificationType(TNotificationType::Error);
                result->Message = QStringLiteral("Het antwoord van de server op %1 kon niet worden verwerkt: %2")
                                      .arg(table->fRestRequest->Resource, fillError);
            }
        }
    }

    sendLog(QStringLiteral("Request done: ") + text, false);
    if (ex->AutoControls && table)
        Guarded("het vrijgeven van de bediening", [&] { table->EnableControls(); });
    if (ex->OnFinished) {
        // No exception crosses the event loop: a failing handler becomes an error line.
        try {
            ex->OnFinished(*result);
        } catch (const std::exception& e) {
            sendLog(errorLine(QString::fromUtf8(e.what())), true);
        } catch (...) {
            sendLog(errorLine(QStringLiteral("onbekende fout in de afhandeling")), true);
        }
    }
    if (!Terminating())
        Guarded("een luisteraar naar het serverresultaat",
                [&] { TMsg::SendFrom<TServerResult>(table ? static_cast<const void*>(table.data()) : nullptr, *result); });
}
