#include "core/ZelkoraRest.h"

#include "core/Logging.h"
#include "core/MessageBus.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <deque>
#include <exception>

// One exchange of a REST table, fixed when it was started.
struct TRestExchange
{
    QPointer<TZKRestFDMemTable> Table;
    TPreparedRequest Prepared;
    QPointer<QNetworkAccessManager> Manager;
    TRestCallback OnFinished;
    bool AutoControls = false;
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
    QString FailureText;
};

namespace {

struct TQueueState
{
    std::deque<std::shared_ptr<TRestExchange>> Pending;
    std::shared_ptr<TRestExchange> Running;
    QPointer<QNetworkReply> RunningReply;
    bool Terminating = false;
    bool QuitHooked = false;
};

TQueueState& Queue()
{
    static TQueueState state;
    return state;
}

bool OnMainThread()
{
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

QString TimeoutText(int ms)
{
    Q_UNUSED(ms);
    return QStringLiteral("Time-out: de server heeft niet op tijd geantwoord.");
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

QNetworkReply* Send(QNetworkAccessManager* manager, const TPreparedRequest& p)
{
    if (p.Verb == "GET" && !p.HasBody)
        return manager->get(p.Request);
    if (p.Verb == "POST")
        return manager->post(p.Request, p.Body);
    if (p.Verb == "PUT")
        return manager->put(p.Request, p.Body);
    if (p.Verb == "DELETE" && !p.HasBody)
        return manager->deleteResource(p.Request);
    return manager->sendCustomRequest(p.Request, p.Verb, p.Body);
}

// Copies what the reply brought into the exchange.
void TakeReply(TRestExchange& ex, QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    ex.Answered = status.isValid();
    ex.Status = status.toInt();
    ex.StatusText = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    if (reply->isOpen())
        ex.Bytes = reply->readAll();
    ex.ContentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    ex.Headers = reply->rawHeaderPairs();
    const auto error = reply->error();
    // HTTP error statuses (4xx, 5xx) are answers; only failures of the transport count as failures.
    // Qt files some statuses outside its content and server ranges (400 as an invalid operation, 407 as
    // a proxy error), so the status decides, unless the connection itself broke (codes below 100).
    const bool transportError = error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
    const bool httpStatusError = ex.Answered && ex.Status >= 400 && !transportError;
    if (error != QNetworkReply::NoError && !httpStatusError) {
        ex.TransportFailed = true;
        if (error == QNetworkReply::TimeoutError || (error == QNetworkReply::OperationCanceledError && !ex.Cancelled))
            ex.FailureText = TimeoutText(ex.Prepared.Request.transferTimeout());
        else
            ex.FailureText = reply->errorString();
    }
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
        url += '/' + Encode(ResourceSuffix);
    if (!query.isEmpty())
        url += '?' + query;
    const QUrl qurl = QUrl::fromEncoded(url, QUrl::StrictMode);
    if (!qurl.isValid() || qurl.scheme().isEmpty())
        return refuse(QStringLiteral("Ongeldig serveradres: %1").arg(QString::fromUtf8(url)));

    QNetworkRequest request(qurl);
    const QString accept = Accept.has_value() ? *Accept : client.Accept;
    if (!accept.isEmpty())
        request.setRawHeader("Accept", accept.toUtf8());
    const QString charset = AcceptCharset.isEmpty() ? client.AcceptCharset : AcceptCharset;
    if (!charset.isEmpty())
        request.setRawHeader("Accept-Charset", charset.toUtf8());
    if (!client.UserAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, client.UserAgent);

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
        if (value.isNull())
            value = QByteArray("");   // an empty header is still sent
        request.setRawHeader(p->Name.toLatin1(), value);
    }

    out.Body.clear();
    out.HasBody = false;
    QString contentType;
    if (bodyParam) {
        out.Body = bodyParam->Value.toUtf8();
        out.HasBody = true;
        contentType = !bodyParam->ContentType.isEmpty() ? bodyParam->ContentType
                      : !client.ContentType.isEmpty()   ? client.ContentType
                                                        : QStringLiteral("application/json");
    } else if (bodyMethod && !form.isEmpty()) {
        out.Body = form;
        out.HasBody = true;
        contentType = QStringLiteral("application/x-www-form-urlencoded");
    } else if (bodyMethod) {
        contentType = client.ContentType;
    }
    if (!contentType.isEmpty()) {
        if (HasControlCharacters(contentType))
            return refuse(QStringLiteral("Ongeldig inhoudstype: '%1'.").arg(contentType));
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    }

    // HTTP/1.1 keeps the header names as declared.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         HandleRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy : QNetworkRequest::ManualRedirectPolicy);
    const int readTimeout = ReadTimeout > 0 ? ReadTimeout : client.ReadTimeout;
    const int connectTimeout = ConnectTimeout > 0 ? ConnectTimeout : client.ConnectTimeout;
    // Qt's transfer time-out restarts on every byte that moves, so it bounds both the connect and the wait.
    request.setTransferTimeout(std::max({readTimeout, connectTimeout, 1}));
    request.setSslConfiguration(client.SslConfiguration());
    // Connecting to an IP address of a named host: its certificate must still name that host.
    if (!client.PeerVerifyName.isEmpty())
        request.setPeerVerifyName(client.PeerVerifyName);

    switch (Method) {
    case TRESTRequestMethod::rmGET: out.Verb = "GET"; break;
    case TRESTRequestMethod::rmPOST: out.Verb = "POST"; break;
    case TRESTRequestMethod::rmPUT: out.Verb = "PUT"; break;
    case TRESTRequestMethod::rmDELETE: out.Verb = "DELETE"; break;
    case TRESTRequestMethod::rmPATCH: out.Verb = "PATCH"; break;
    }
    out.Request = request;
    return true;
}

void TZKRestRequest::ExecuteAsync(std::function<void(const TRESTResponse&, const QString&)> handler)
{
    Q_ASSERT(OnMainThread());
    if (TRestExchangeQueue::Terminating())
        return;
    TPreparedRequest prepared;
    QString error;
    QPointer<TZKRestRequest> self(this);
    if (!Prepare(prepared, &error) || !fClient->Manager()) {
        QMetaObject::invokeMethod(this, [self, handler, error] {
            if (!self || TRestExchangeQueue::Terminating())
                return;
            self->fPlainResponse.Clear();
            self->fPlainResponse.ErrorMessage = error;
            if (handler)
                handler(self->fPlainResponse, error);
        }, Qt::QueuedConnection);
        return;
    }
    if (fPlainReply)
        fPlainReply->abort();
    QNetworkReply* reply = Send(fClient->Manager(), prepared);
    fPlainReply = reply;
    const int timeout = prepared.Request.transferTimeout();
    connect(reply, &QNetworkReply::finished, this, [this, reply, handler, timeout] {
        reply->deleteLater();
        if (fPlainReply == reply)
            fPlainReply = nullptr;
        if (TRestExchangeQueue::Terminating())
            return;
        TRestExchange ex;
        ex.Prepared.Request.setTransferTimeout(timeout);
        TakeReply(ex, reply);
        fPlainResponse.Clear();
        fPlainResponse.StatusCode = ex.Status;
        fPlainResponse.StatusText = ex.StatusText;
        fPlainResponse.RawBytes = ex.Bytes;
        fPlainResponse.ContentType = ex.ContentType;
        fPlainResponse.Headers = ex.Headers;
        fPlainResponse.ErrorMessage = ex.FailureText;
        if (handler)
            handler(fPlainResponse, ex.FailureText);
    }, Qt::QueuedConnection);
}

void TZKRestRequest::Cancel()
{
    if (fPlainReply)
        fPlainReply->abort();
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
    try {
        if (bytes.trimmed().isEmpty()) {
            ClearDataSet();
            return true;
        }
        QString why;
        if (!fDataset->LoadFromJson(bytes, RootElement, &why)) {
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

void TZKRestFDMemTable::SendLog(const QString& LogLine, bool IsError)
{
    // Lines are written to the log and error lines are mailed: no password, token or key goes out.
    TMsg::Send(TRestLog{RedactSecrets(LogLine), IsError});
}

void TZKRestFDMemTable::RestRequestExecuteAsync(TRestCallback OnFinished, bool AutoEnableDisableControls)
{
    Q_ASSERT(OnMainThread());
    auto ex = std::make_shared<TRestExchange>();
    ex->Table = this;
    ex->OnFinished = std::move(OnFinished);
    ex->AutoControls = AutoEnableDisableControls;
    ex->RequestText = fRestRequest->RequestText();
    if (AutoEnableDisableControls)
        DisableControls();
    SendLog(ex->RequestText, false);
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
    ex->Manager = fRestRequest->Client()->Manager();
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

bool TRestExchangeQueue::Terminating()
{
    return Queue().Terminating;
}

void TRestExchangeQueue::BeginShutdown()
{
    auto& q = Queue();
    q.Terminating = true;
    q.Pending.clear();
    if (q.RunningReply)
        q.RunningReply->abort();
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
        if (!ex->Table)
            continue;
        if (!ex->Manager) {
            ex->TransportFailed = true;
            ex->FailureText = QStringLiteral("De verbinding met de server is niet meer beschikbaar.");
            CompleteLater(ex);
            continue;
        }
        q.Running = ex;
        QNetworkReply* reply = Send(ex->Manager, ex->Prepared);
        q.RunningReply = reply;
        // Queued: a cancel (abort) never runs the completion inside the caller's own call.
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply] { Finished(reply); }, Qt::QueuedConnection);
        // A reply destroyed with its manager never finishes: let the next exchange go.
        QObject::connect(reply, &QObject::destroyed, QCoreApplication::instance(), [ex] {
            auto& q = Queue();
            if (q.Running == ex) {
                q.Running.reset();
                StartNext();
            }
        });
    }
}

void TRestExchangeQueue::Finished(QNetworkReply* reply)
{
    auto& q = Queue();
    reply->deleteLater();
    if (!q.Running || q.RunningReply != reply)
        return;
    auto ex = q.Running;
    q.Running.reset();
    q.RunningReply = nullptr;
    if (q.Terminating)
        return;
    TakeReply(*ex, reply);
    // The next exchange goes on the wire while this one completes.
    StartNext();
    Complete(ex);
}

void TRestExchangeQueue::CompleteLater(std::shared_ptr<TRestExchange> exchange)
{
    QObject* context = QCoreApplication::instance();
    if (!context)
        return;
    QMetaObject::invokeMethod(context, [exchange] { Complete(exchange); }, Qt::QueuedConnection);
}

void TRestExchangeQueue::Cancel(TZKRestFDMemTable* table)
{
    auto& q = Queue();
    if (q.Running && q.Running->Table == table) {
        q.Running->Cancelled = true;
        if (q.RunningReply)
            q.RunningReply->abort();
    }
    for (auto it = q.Pending.begin(); it != q.Pending.end();) {
        if ((*it)->Table == table) {
            (*it)->Cancelled = true;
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
    if (q.Running && q.Running->Table == table) {
        q.Running->Cancelled = true;
        if (q.RunningReply)
            q.RunningReply->abort();
    }
    for (auto it = q.Pending.begin(); it != q.Pending.end();)
        it = ((*it)->Table == table || !(*it)->Table) ? q.Pending.erase(it) : it + 1;
}

void TRestExchangeQueue::Complete(const std::shared_ptr<TRestExchange>& ex)
{
    QPointer<TZKRestFDMemTable> table = ex->Table;
    if (!table || Terminating())
        return;

    // The table keeps this answer; adapters of other tables read it from here.
    TRESTResponse& response = table->fRestResponse;
    response.Clear();
    response.StatusCode = ex->Answered ? ex->Status : 200;
    response.StatusText = ex->StatusText;
    response.RawBytes = ex->Bytes;
    response.ContentType = ex->ContentType;
    response.Headers = ex->Headers;
    response.ErrorMessage = ex->FailureText;
    table->fCancelled = ex->Cancelled;

    const QString& text = ex->RequestText;
    const auto errorLine = [&](const QString& what) {
        return QStringLiteral("ERROR request: ") + text + QStringLiteral(", Exception: ") + what
               + QStringLiteral("\nRESPONSE: ") + response.Content();
    };

    std::optional<TServerResult> result;
    if (ex->TransportFailed && !ex->Cancelled) {
        result = table->ProcessRequestResult();
        if (!result->HasError()) {
            result->SetNotificationType(TNotificationType::Error);
            result->Message = ex->FailureText;
        }
        TZKRestFDMemTable::SendLog(errorLine(ex->FailureText), true);
    }
    if (!result)
        result = table->ProcessRequestResult();

    if (!result->HasError()) {
        QString fillError;
        bool filled = table->fRestResponseDataSetAdapter->UpdateDataSet(&fillError);
        if (filled) {
            // Other tables bound to this answer are refilled before the caller's handler runs.
            const auto adapters = table->fBoundAdapters;
            for (const auto& adapter : adapters) {
                if (!adapter || !adapter->AutoUpdate)
                    continue;
                if (!adapter->UpdateDataSet(&fillError)) {
                    filled = false;
                    break;
                }
            }
        }
        if (!filled) {
            TZKRestFDMemTable::SendLog(errorLine(fillError), true);
            result->SetNotificationType(TNotificationType::Error);
            result->Message = QStringLiteral("Het antwoord van de server kon niet worden verwerkt.");
        }
    }

    TZKRestFDMemTable::SendLog(QStringLiteral("Request done: ") + text, false);
    if (ex->AutoControls && table)
        table->EnableControls();
    if (ex->OnFinished) {
        // No exception crosses the event loop: a failing handler becomes an error line.
        try {
            ex->OnFinished(*result);
        } catch (const std::exception& e) {
            TZKRestFDMemTable::SendLog(errorLine(QString::fromUtf8(e.what())), true);
        } catch (...) {
            TZKRestFDMemTable::SendLog(errorLine(QStringLiteral("onbekende fout in de afhandeling")), true);
        }
    }
    if (!Terminating())
        TMsg::SendFrom<TServerResult>(table.data(), *result);
}
