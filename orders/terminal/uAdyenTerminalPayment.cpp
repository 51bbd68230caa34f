#include "orders/terminal/uAdyenTerminalPayment.h"

#include "core/AppConfig.h"
#include "core/ExchangeOutcome.h"
#include "core/Helpers.h"
#include "core/Logging.h"
#include "core/RestClient.h"
#include "core/ZelkoraRest.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QUrl>

#include <deque>
#include <exception>
#include <memory>

namespace {

const QString kRandomCharacters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
constexpr int kRandomLength = 7;

// One print request waiting for its turn.
struct TPrintJob
{
    QString BaseUrl;
    QString ApiKey;
    QByteArray Body;
    QString Refusal;            // not empty: the job fails with this text without being sent
    TAdyenResultProc OnFinished;
};

// A ticket chain in progress: every result is noted, the first failure is kept, and the tickets the
// terminal confirmed printing (the ticket and its code) are counted.
struct TChainRun
{
    bool Failed = false;
    QString FirstFailure;
    int Tickets = 0;
    int Confirmed = 0;
    TAdyenResultProc OnFinished;
    std::function<void()> Done;

    void Note(const TAdyenResult& r)
    {
        if (!r.ResultOk && !Failed) {
            Failed = true;
            FirstFailure = r.msg;
        }
    }
    TAdyenResult Outcome(const TAdyenResult& last) const
    {
        if (!Failed)
            return last;
        return {false, FirstFailure + QStringLiteral("\nBevestigd geprint: %1 van %2 ticket(s).").arg(Confirmed).arg(Tickets)};
    }
};

// The unit's state: one per process, main thread only.
struct TUnitState
{
    QString LastServiceId;

    std::deque<TPrintJob> Jobs;
    bool JobBusy = false;

    std::deque<std::function<void(std::function<void()>)>> Routines;
    bool RoutineRunning = false;

    QString AdyenBaseRandomServiceId;
    int AdyenPrintLinesIterator = 0;
    QStringList AdyenPrintLines;
    QPointer<TAdyenTerminalPayment> AdyenPrintTicketsTerminal;
};

TUnitState& S()
{
    static TUnitState state;
    return state;
}

QObject* MainContext()
{
    return QCoreApplication::instance();
}

// Calls back without letting an exception cross the event loop (the queues must go on).
template <class F, class... A>
void SafeCall(const F& f, A&&... args)
{
    if (!f)
        return;
    try {
        f(std::forward<A>(args)...);
    } catch (const std::exception& e) {
        WriteToLog().Error(QStringLiteral("Pinterminal: fout in de afhandeling: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        WriteToLog().Error(QStringLiteral("Pinterminal: onbekende fout in de afhandeling"));
    }
}

bool IsHttps(const QString& url)
{
    const QUrl u(url, QUrl::StrictMode);
    return u.isValid() && u.scheme() == QLatin1String("https") && !u.host().isEmpty();
}

TRESTClient* MakeClient(const QString& baseUrl, QObject* parent)
{
    auto* client = new TRESTClient(parent);
    // A new client brings the back end's session headers (member, password, token ...): none of
    // them goes to the terminal service.
    client->Params().Clear();
    // Only https is used; any other address leaves the client without one, so requests are refused.
    client->BaseURL = IsHttps(baseUrl) ? baseUrl : QString();
    client->Accept = QStringLiteral("application/json");
    client->AcceptCharset = QStringLiteral("utf-8, *;q=0.8");
    client->AcceptEncoding = QStringLiteral("gzip, deflate");
    client->UserAgent = QStringLiteral("ZK-Tillora");
    client->ConnectTimeout = TAdyenTerminalPayment::RequestTimeout;
    client->ReadTimeout = TAdyenTerminalPayment::RequestTimeout;
    return client;
}

void ConfigureRequest(TZKRestRequest* request, const QString& apiKey, const QByteArray& body)
{
    request->Params().Clear();
    request->Method = TRESTRequestMethod::rmPOST;
    request->Resource.clear();
    request->ResourceSuffix.clear();
    request->ReadTimeout = TAdyenTerminalPayment::RequestTimeout;
    request->ConnectTimeout = TAdyenTerminalPayment::RequestTimeout;
    request->Params().AddRawHeader(QStringLiteral("x-api-key"), TRestRawFormat::rfText, apiKey);
    if (!body.isNull())
        request->Params().AddBody(QStringLiteral("body"), QStringLiteral("application/json"), QString::fromUtf8(body));
}

void StartNextJob();

void FinishJob(const TPrintJob& job, const TAdyenResult& result)
{
    // The next print may go out before this result is handled.
    S().JobBusy = false;
    QMetaObject::invokeMethod(MainContext(), [] { StartNextJob(); }, Qt::QueuedConnection);
    SafeCall(job.OnFinished, result);
}

void StartNextJob()
{
    auto& s = S();
    if (s.JobBusy || s.Jobs.empty() || TRestExchangeQueue::Terminating())
        return;
    s.JobBusy = true;
    TPrintJob job = std::move(s.Jobs.front());
    s.Jobs.pop_front();

    if (!job.Refusal.isEmpty()) {
        FinishJob(job, {false, job.Refusal});
        return;
    }
    auto* client = MakeClient(job.BaseUrl, MainContext());
    auto* request = new TZKRestRequest(client);
    request->SetClient(client);
    request->Road = QByteArrayLiteral("terminal-print");
    ConfigureRequest(request, job.ApiKey, job.Body);
    request->ExecuteAsync([client, job](const TRESTResponse& response, const QString& error) {
        // Printed only when the terminal says so: a 200 may carry a failure (no paper) or a rejection.
        const TAdyenResult result = error.isEmpty() ? AdyenMessages::ReadPrintReply(response.StatusCode, response.RawBytes)
                                                    : TAdyenResult{false, error};
        client->deleteLater();
        FinishJob(job, result);
    });
}

void EnqueueJob(TPrintJob job)
{
    S().Jobs.push_back(std::move(job));
    StartNextJob();
}

void StartNextRoutine()
{
    auto& s = S();
    if (s.RoutineRunning || s.Routines.empty())
        return;
    s.RoutineRunning = true;
    auto routine = std::move(s.Routines.front());
    s.Routines.pop_front();
    auto done = [] {
        S().RoutineRunning = false;
        QMetaObject::invokeMethod(MainContext(), [] { StartNextRoutine(); }, Qt::QueuedConnection);
    };
    try {
        routine(done);
    } catch (...) {
        WriteToLog().Error(QStringLiteral("Pinterminal: een printopdracht kon niet starten"));
        done();
    }
}

// A receipt or a ticket chain: runs when the one before it has finished.
void EnqueueRoutine(std::function<void(std::function<void()>)> routine)
{
    S().Routines.push_back(std::move(routine));
    StartNextRoutine();
}

void FinishChain(const std::shared_ptr<TChainRun>& run, const TAdyenResult& last)
{
    auto& s = S();
    if (s.AdyenPrintTicketsTerminal)
        s.AdyenPrintTicketsTerminal->deleteLater();
    s.AdyenPrintTicketsTerminal = nullptr;
    s.AdyenPrintLines.clear();
    const TAdyenResult result = run->Outcome(last);
    SafeCall(run->OnFinished, result);
    run->Done();
}

// One ticket, then its QR code; then the next ticket, until all are sent.
void DoSendPrintTicketsToAdyen(const std::shared_ptr<TChainRun>& run)
{
    auto& s = S();
    if (!s.AdyenPrintTicketsTerminal || s.AdyenPrintLinesIterator >= s.AdyenPrintLines.size()) {
        FinishChain(run, {false, QStringLiteral("De printopdracht voor de pinterminal is afgebroken.")});
        return;
    }
    QString ticket = s.AdyenPrintLines[s.AdyenPrintLinesIterator];
    const QString serviceId = s.AdyenBaseRandomServiceId + u'p' + QString::number(s.AdyenPrintLinesIterator);
    const QString qrValue = ExtractBarcode(ticket);
    ++s.AdyenPrintLinesIterator;
    s.AdyenPrintTicketsTerminal->PrintOrder(serviceId, QString(), ticket, [run, qrValue](const TAdyenResult& r) {
        run->Note(r);
        auto& s = S();
        if (!s.AdyenPrintTicketsTerminal) {
            FinishChain(run, r);
            return;
        }
        const QString qrServiceId = s.AdyenBaseRandomServiceId + u'q' + QString::number(s.AdyenPrintLinesIterator);
        s.AdyenPrintTicketsTerminal->PrintQRCode(qrServiceId, qrValue, [run, ticketOk = r.ResultOk](const TAdyenResult& qr) {
            run->Note(qr);
            if (ticketOk && qr.ResultOk)
                ++run->Confirmed;
            if (S().AdyenPrintLinesIterator < S().AdyenPrintLines.size())
                DoSendPrintTicketsToAdyen(run);
            else
                FinishChain(run, qr);
        });
    });
}

} // namespace

// ---------------------------------------------------------------- TAdyenTerminalPayment

TAdyenTerminalPayment::TAdyenTerminalPayment(const QString& ApiKeyValue, const QString& TilloraName,
                                             const QString& TerminalId, QObject* parent)
    : QObject(parent),
      fBaseUrl(Helpers::BetaFileExists() || Helpers::RCFileExists() ? TAppConfig::TerminalUrlTest()
                                                                     : TAppConfig::TerminalUrlLive()),
      fSecretKeyValue(ApiKeyValue),
      fTilloraName(TilloraName),
      fTerminalId(TerminalId)
{
    fRestClient = MakeClient(fBaseUrl, this);
    // The terminal is another peer than the back end: a payment waits for the cashier's card for up to
    // two minutes, and the abort must reach the terminal meanwhile.
    fRestRequestPayment = new TZKRestRequest(this);
    fRestRequestPayment->SetClient(fRestClient);
    fRestRequestPayment->Road = QByteArrayLiteral("terminal-payment");
    fRequest = new TZKRestRequest(this);
    fRequest->SetClient(fRestClient);
    fRequest->Road = QByteArrayLiteral("terminal-abort");
}

TAdyenTerminalPayment::~TAdyenTerminalPayment() = default;

QString TAdyenTerminalPayment::LastServiceId()
{
    return S().LastServiceId;
}

void TAdyenTerminalPayment::ResetLastServiceIdForTests()
{
    S().LastServiceId.clear();
}

TRESTClient* TAdyenTerminalPayment::NewClient(QObject* parent) const
{
    return MakeClient(fBaseUrl, parent);
}

void TAdyenTerminalPayment::AddCommonRequestProperties(TZKRestRequest* request) const
{
    ConfigureRequest(request, fSecretKeyValue, QByteArray());
}

void TAdyenTerminalPayment::SendOrder(const QString& orderId, int attempt, Currency amount, bool PosHandleReceipt,
                                      TTerminalOrderFinished onFinished)
{
    const QString serviceId = QString::number(attempt) + orderId;
    S().LastServiceId = serviceId;
    const QByteArray body = AdyenMessages::PaymentRequest(fTilloraName, fTerminalId, serviceId, orderId, amount,
                                                          PosHandleReceipt, QDateTime::currentDateTime());
    ConfigureRequest(fRestRequestPayment, fSecretKeyValue, body);
    fPaymentPending = true;
    fPaymentCancelled = false;
    const AdyenMessages::TPaymentAsked asked{serviceId, orderId, amount};
    fRestRequestPayment->ExecuteAsync([this, onFinished, asked](const TRESTResponse& response, const QString& error) {
        TTerminalOrderStatus status;
        // An answer that arrived whole counts, also when an abort was answered before it was handled.
        // The terminal has no status request: an answer that neither confirms nor refuses the payment
        // leaves it unknown, and the cashier checks the terminal's last receipt before paying again.
        const TExchangeOutcome outcome = JudgeExchange(response, AdyenMessages::PaymentWords());
        if (error.isEmpty() && outcome != TExchangeOutcome::Unknown) {
            status = AdyenMessages::ReadPaymentReply(response.RawBytes, asked);
        } else if (fPaymentCancelled) {
            status.Reason = QStringLiteral("Request cancelled.");
        } else if (error.isEmpty()) {
            status.Reason = QStringLiteral("De pinterminal gaf geen leesbaar antwoord (status %1).").arg(response.StatusCode);
            status.OutcomeUnknown = true;
        } else {
            status.Reason = QStringLiteral("Excuses. Er heeft een fout plaatsgevonden.");
            status.OutcomeUnknown = outcome == TExchangeOutcome::Unknown;
        }
        fPaymentPending = false;
        fPaymentCancelled = false;
        SafeCall(onFinished, status);
    });
}

void TAdyenTerminalPayment::CancelOrder(std::function<void(bool)> OnFinished)
{
    const QByteArray body = AdyenMessages::AbortRequest(fTilloraName, fTerminalId, S().LastServiceId);
    ConfigureRequest(fRequest, fSecretKeyValue, body);
    fRequest->ExecuteAsync([this, OnFinished](const TRESTResponse&, const QString& error) {
        if (fPaymentPending) {
            fPaymentCancelled = true;
            fRestRequestPayment->Cancel();
        }
        SafeCall(OnFinished, error.isEmpty());
    });
}

void TAdyenTerminalPayment::Print(const QByteArray& body, const QString& refusal, TAdyenResultProc OnFinished)
{
    TPrintJob job;
    job.BaseUrl = fBaseUrl;
    job.ApiKey = fSecretKeyValue;
    job.Body = body;
    job.Refusal = refusal;
    job.OnFinished = std::move(OnFinished);
    EnqueueJob(std::move(job));
}

void TAdyenTerminalPayment::PrintOrder(const QString& ServiceId, const QString& ServiceIdSuffix,
                                       const QString& FormattedPrintLine, TAdyenResultProc OnFinished)
{
    const QString lines = AdyenMessages::AdaptPrintLinesToTerminal(FormattedPrintLine, fTerminalId);
    const QString serviceId = !ServiceId.isEmpty() ? ServiceId : S().LastServiceId + ServiceIdSuffix;
    QByteArray body;
    QString refusal;
    if (!AdyenMessages::PrintDocumentRequest(fTilloraName, fTerminalId, serviceId, lines, body, &refusal))
        body.clear();
    Print(body, refusal, std::move(OnFinished));
}

void TAdyenTerminalPayment::PrintQRCode(const QString& ServiceId, const QString& FormattedPrintLine,
                                        TAdyenResultProc OnFinished)
{
    const QString serviceId = !ServiceId.isEmpty() ? ServiceId : S().LastServiceId + u'Q';
    Print(AdyenMessages::PrintQRCodeRequest(fTilloraName, fTerminalId, serviceId, FormattedPrintLine),
          QString(), std::move(OnFinished));
}

// ---------------------------------------------------------------- routines

QString GenerateRandomString(int length, const QString& characters)
{
    QString text;
    if (characters.isEmpty())
        return text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text += characters[int(QRandomGenerator::global()->bounded(quint32(characters.size())))];
    return text;
}

QString ExtractBarcode(QString& text)
{
    // The code ends at the first "!}" that has a "{!" before it and starts at the last "{!" before that
    // end: a stray "!}" or "{!" elsewhere on the ticket (a visitor's name) stays as text and never
    // empties or cuts the code.
    const QLatin1String opening("{!"), closing("!}");
    for (qsizetype end = text.indexOf(closing); end >= 0; end = text.indexOf(closing, end + 1)) {
        if (end < 2)
            continue;
        const qsizetype start = text.lastIndexOf(opening, end - 2);
        if (start < 0)
            continue;
        const QString value = text.mid(start + 2, end - start - 2);
        // Each marker removed at its own place: the end first, so the start's place still holds.
        text.remove(end, 2);
        text.remove(start, 2);
        return value;
    }
    return {};
}

void SendPrintHorecaToAdyen(const QString& tag, const QString& TilloraName, const QString& TerminalId,
                            const QString& ApiKey, const QString& PrintLines, TAdyenResultProc OnFinished)
{
    EnqueueRoutine([=](std::function<void()> done) {
        auto& s = S();
        s.AdyenBaseRandomServiceId = GenerateRandomString(kRandomLength, kRandomCharacters);
        const QString serviceId = s.AdyenBaseRandomServiceId + tag + QString::number(s.AdyenPrintLinesIterator);
        ++s.AdyenPrintLinesIterator;
        auto* terminal = new TAdyenTerminalPayment(ApiKey, TilloraName, TerminalId, MainContext());
        terminal->PrintOrder(serviceId, tag, PrintLines, [terminal, OnFinished, done](const TAdyenResult& r) {
            SafeCall(OnFinished, r);
            terminal->deleteLater();
            done();
        });
    });
}

void SendPrintTicketsToAdyen(const QString& TilloraName, const QString& TerminalId, const QString& ApiKey,
                             const QString& TicketDocument, TAdyenResultProc OnFinished)
{
    QString document = TicketDocument;
    document.remove(u'\n');
    document.remove(u'\r');
    document = document.trimmed();
    if (document.isEmpty()) {
        SafeCall(OnFinished, TAdyenResult{false, QString()});
        return;
    }
    EnqueueRoutine([=](std::function<void()> done) {
        auto& s = S();
        // Empty pieces stay, a trailing one too: it is printed as an empty ticket.
        s.AdyenPrintLines = document.split(QStringLiteral("{||}"));
        s.AdyenPrintLinesIterator = 0;
        s.AdyenBaseRandomServiceId = GenerateRandomString(kRandomLength, kRandomCharacters);
        s.AdyenPrintTicketsTerminal = new TAdyenTerminalPayment(ApiKey, TilloraName, TerminalId, MainContext());
        auto run = std::make_shared<TChainRun>();
        run->OnFinished = OnFinished;
        run->Done = done;
        run->Tickets = int(s.AdyenPrintLines.size());
        DoSendPrintTicketsToAdyen(run);
    });
}

bool TAdyenPrintQueue::Busy()
{
    return S().JobBusy;
}

int TAdyenPrintQueue::PendingCount()
{
    return int(S().Jobs.size());
}

bool TAdyenPrintQueue::RoutineRunning()
{
    return S().RoutineRunning;
}

int TAdyenPrintQueue::RoutinesWaiting()
{
    return int(S().Routines.size());
}
