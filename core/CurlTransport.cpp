#include "core/CurlTransport.h"

#include "core/CurlApi.h"
#include "core/OpenSslApi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <csignal>
#include <pthread.h>


namespace {

constexpr int kMaxRedirects = 5;

// TLS sessions are resumed across exchanges (each has a connection of its own, so this saves the
// full handshake); shared by every thread that performs exchanges.
std::mutex gShareMutex[CURL_LOCK_DATA_LAST];

void ShareLock(CURL*, curl_lock_data data, curl_lock_access, void*) { gShareMutex[data].lock(); }
void ShareUnlock(CURL*, curl_lock_data data, void*) { gShareMutex[data].unlock(); }

CURLSH* Share(const TCurlApi& curl)
{
    static CURLSH* share = [&curl] {
        CURLSH* s = curl.ShareInit();
        curl.ShareSetopt(s, CURLSHOPT_LOCKFUNC, ShareLock);
        curl.ShareSetopt(s, CURLSHOPT_UNLOCKFUNC, ShareUnlock);
        curl.ShareSetopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl.ShareSetopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        return s;
    }();
    return share;
}

// One multi handle per performing thread: it keeps the loaded system CA store between exchanges.
struct TMulti
{
    const TCurlApi& Curl;
    CURLM* Handle;
    explicit TMulti(const TCurlApi& curl) : Curl(curl), Handle(curl.MultiInit()) {}
    ~TMulti() { Curl.MultiCleanup(Handle); }
};

CURLM* ThreadMulti(const TCurlApi& curl)
{
    thread_local TMulti multi(curl);
    return multi.Handle;
}

struct TTransfer
{
    TCurlJob* Job;
    QElapsedTimer Clock;
    qint64 LastActivity = 0;    // ms on Clock; 0 until the connection is up
    curl_off_t LastDown = -1;
    curl_off_t LastUp = -1;
};

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    QByteArray& body = t->Job->Result.Body;
    // Counted after decompression: what would be kept is what is bounded. Anything but the size
    // handed in stops the transfer.
    if (qint64(body.size()) + qint64(size * count) > t->Job->Request.MaxBodyBytes) {
        t->Job->Result.TooLarge = true;
        body = QByteArray();
        return 0;
    }
    TCurlTransport::AppendBody(body, data, qsizetype(size * count));
    t->LastActivity = t->Clock.elapsed();
    return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    t->LastActivity = t->Clock.elapsed();
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    TCurlResult& r = t->Job->Result;
    if (line.startsWith("HTTP/")) {
        // A new answer (after a redirect or a 100 Continue): only the last one counts.
        r.Headers.clear();
        const QList<QByteArray> parts = line.split(' ');
        r.StatusText = parts.size() > 2 ? QString::fromLatin1(line.mid(line.indexOf(' ', line.indexOf(' ') + 1) + 1))
                                        : QString();
        return size * count;
    }
    const int colon = line.indexOf(':');
    if (colon > 0)
        r.Headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return size * count;
}

int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto* t = static_cast<TTransfer*>(user);
    if (dlnow != t->LastDown || ulnow != t->LastUp) {
        t->LastDown = dlnow;
        t->LastUp = ulnow;
        if (t->LastActivity > 0)
            t->LastActivity = t->Clock.elapsed();
    }
    return t->Job->AbortRequested() ? 1 : 0;
}

// Adds the extra CAs to the ones libcurl loaded from the system.
CURLcode OnSslContext(CURL*, void* sslctx, void* user)
{
    const auto* pem = static_cast<const QByteArray*>(user);
    if (!pem || pem->isEmpty())
        return CURLE_OK;
    // Without OpenSSL the extra CAs are not trusted, and a server signed by them is refused.
    const TOpenSslApi* ssl = TOpenSslApi::Load();
    if (!ssl)
        return CURLE_SSL_CERTPROBLEM;
    // The certificates are read once per set of extra CAs: OpenSSL's PEM reader is slow enough to
    // show in every exchange. The store takes its own reference to each certificate it adds.
    static std::mutex parsedMutex;
    static QByteArray parsedPem;
    static std::vector<X509*> parsed;
    std::lock_guard lock(parsedMutex);
    if (parsedPem != *pem) {
        for (X509* cert : parsed)
            ssl->X509Free(cert);
        parsed.clear();
        parsedPem.clear();
        BIO* bio = ssl->BioNewMemBuf(pem->constData(), int(pem->size()));
        if (!bio)
            return CURLE_OUT_OF_MEMORY;
        while (X509* cert = ssl->PemReadBioX509(bio, nullptr, nullptr, nullptr))
            parsed.push_back(cert);
        ssl->BioFree(bio);
        parsedPem = *pem;
    }
    X509_STORE* store = ssl->SslCtxGetCertStore(static_cast<SSL_CTX*>(sslctx));
    for (X509* cert : parsed)
        ssl->X509StoreAddCert(store, cert);   // an already known one is no error worth stopping for
    return CURLE_OK;
}

QString FailureText(const TCurlApi& curl, CURLcode code, const char* detail)
{
    const QString why = QString::fromUtf8(*detail ? detail : curl.EasyStrerror(code));
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return TCurlTransport::TimeoutText();
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Geen verbinding met de server: %1").arg(why);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return QStringLiteral("Beveiligde verbinding met de server geweigerd: %1").arg(why);
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return TCurlTransport::DroppedText();
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("De server stuurde door naar een adres dat niet wordt gevolgd: %1").arg(why);
    default:
        return QStringLiteral("Communicatiefout met de server: %1").arg(why);
    }
}

// The worker thread that performs the jobs of the REST queue, one after the other.
class TWorker
{
public:
    // One worker per road: the back end's road (the empty name) and any road of another peer, so an
    // exchange with that peer never waits behind the back end's queue, nor holds it up.
    static TWorker& ForRoad(const QByteArray& road)
    {
        static std::mutex roadsMutex;
        static std::map<QByteArray, std::unique_ptr<TWorker>> roads;
        std::lock_guard lock(roadsMutex);
        auto& worker = roads[road];
        if (!worker) {
            worker = std::make_unique<TWorker>();
            if (roads.size() == 1) {
                // Before the application object goes, every worker stops: nothing is handed to a dead loop.
                qAddPostRoutine([] {
                    std::lock_guard lock(roadsMutex);
                    for (auto& [name, w] : roads)
                        w->Stop();
                });
            }
        }
        return *worker;
    }

    void Start(std::shared_ptr<TCurlJob> job)
    {
        std::lock_guard lock(fMutex);
        if (!fThread.joinable()) {
            fStop = false;
            fThread = std::thread([this] { Run(); });
        }
        fJobs.push_back(std::move(job));
        fQueued.store(true, std::memory_order_release);
        // A worker still watching for the next job sees it without being woken.
        if (fParked)
            fWake.notify_one();
    }

    void Stop()
    {
        {
            std::lock_guard lock(fMutex);
            fStop = true;
            for (auto& job : fJobs)
                job->Abort();
            if (fCurrent)
                fCurrent->Abort();
            fJobs.clear();
            fQueued.store(true, std::memory_order_release);   // ends a watch at once
            fWake.notify_one();
        }
        if (fThread.joinable())
            fThread.join();
    }

    ~TWorker() { Stop(); }

private:
    void Run()
    {
        // A server that closes while we write gives an error code here, never a process-ending signal.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        for (;;) {
            std::shared_ptr<TCurlJob> job;
            {
                WatchForNextJob();
                std::unique_lock lock(fMutex);
                fParked = true;
                fWake.wait(lock, [this] { return fStop || !fJobs.empty(); });
                fParked = false;
                if (fStop)
                    return;
                job = fJobs.front();
                fJobs.pop_front();
                fQueued.store(!fJobs.empty(), std::memory_order_relaxed);
                fCurrent = job;
            }
            TCurlTransport::Perform(*job);
            {
                std::lock_guard lock(fMutex);
                fCurrent.reset();
                if (fStop)
                    return;
                if (auto* app = QCoreApplication::instance()) {
                    QMetaObject::invokeMethod(app, [job] {
                        if (job->OnDone)
                            job->OnDone();
                    }, Qt::QueuedConnection);
                }
            }
        }
    }

    // Exchanges often follow each other closely (a login, the tables of a sale): after a job the
    // worker watches for the next one a short while before it sleeps, so that neither thread pays a
    // wake-up for it.
    void WatchForNextJob() const
    {
        // On a single processor watching would only hold up the thread that gives the next job.
        static const bool worthIt = std::thread::hardware_concurrency() > 1;
        if (!worthIt)
            return;
        const auto until = std::chrono::steady_clock::now() + kWatchTime;
        while (!fQueued.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
            for (int i = 0; i < 64 && !fQueued.load(std::memory_order_relaxed); ++i)
                CpuRelax();
        }
    }
    static void CpuRelax()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    static constexpr std::chrono::microseconds kWatchTime{2000};
    std::mutex fMutex;
    std::condition_variable fWake;
    std::atomic<bool> fQueued{false};   // jobs wait (or the worker is to stop); written under fMutex
    bool fParked = false;               // the worker sleeps on fWake; under fMutex
    std::deque<std::shared_ptr<TCurlJob>> fJobs;
    std::shared_ptr<TCurlJob> fCurrent;
    std::thread fThread;
    bool fStop = false;
};

} // namespace

void TCurlJob::Abort()
{
    fAbort = true;
}

QString TCurlTransport::TimeoutText()
{
    return QStringLiteral("Time-out: de server heeft niet op tijd geantwoord.");
}

QString TCurlTransport::DroppedText()
{
    return QStringLiteral("De server heeft de verbinding verbroken voordat het antwoord binnen was.");
}

QString TCurlTransport::RedirectText()
{
    return QStringLiteral("De server stuurde de aanvraag door naar een ander adres; dat adres is niet gevolgd. Het is niet bekend of de aanvraag is uitgevoerd.");
}

QString TCurlTransport::TooLargeText(qint64 maxBytes)
{
    return QStringLiteral("Het antwoord van de server is te groot (meer dan %1 MB) en is niet gelezen.")
        .arg(maxBytes / (1024 * 1024));
}

void TCurlTransport::AppendBody(QByteArray& body, const char* data, qsizetype n)
{
    if (body.data_ptr().freeSpaceAtEnd() < n + kBodySpare)
        body.reserve(std::max(body.size() + n + kBodySpare, 2 * body.capacity()));
    body.append(data, n);
}

void TCurlTransport::Start(std::shared_ptr<TCurlJob> job, const QByteArray& road)
{
    TWorker::ForRoad(road).Start(std::move(job));
}

void TCurlTransport::Perform(TCurlJob& job)
{
    const TCurlRequest& in = job.Request;
    TCurlResult& r = job.Result;
    r = TCurlResult();
    if (job.AbortRequested()) {
        r.Failed = r.Aborted = true;
        r.FailureText = QStringLiteral("Afgebroken.");
        return;
    }
    // The first exchange loads libcurl (on the worker thread, never on the main thread).
    const TCurlApi* api = TCurlApi::Load();
    if (!api) {
        r.Failed = true;
        r.FailureText = TCurlApi::LoadFailureText();
        return;
    }
    const TCurlApi& curl = *api;

    // Each pass sends the exchange to target; only a redirect the request allows brings another pass.
    QByteArray target = in.Url;
    for (int hop = 0;; ++hop) {
        QByteArray next;
        PerformOne(job, target, curl, hop < kMaxRedirects ? &next : nullptr);
        if (next.isEmpty())
            return;
        target = next;
        r = TCurlResult();
    }
}

namespace {

// Where a redirect answer may lead: the target of the URL sent, when the request allows following
// it there; empty when it must not be followed.
QByteArray AllowedRedirect(const TCurlRequest& in, const QByteArray& sent, const QByteArray& location)
{
    if (in.Redirects != TRedirects::SameHostHttps || location.isEmpty())
        return {};
    const QUrl from = QUrl::fromEncoded(sent);
    QUrl to = QUrl::fromEncoded(location);
    if (!to.isValid() || to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
        || to.host().compare(from.host(), Qt::CaseInsensitive) != 0 || to.port(443) != from.port(443))
        return {};
    return to.toEncoded();
}

} // namespace

void TCurlTransport::PerformOne(TCurlJob& job, const QByteArray& target, const TCurlApi& curl, QByteArray* next)
{
    const TCurlRequest& in = job.Request;
    TCurlResult& r = job.Result;
    CURL* easy = curl.EasyInit();
    if (!easy) {
        r.Failed = true;
        r.FailureText = QStringLiteral("Communicatiefout met de server: geen verbinding mogelijk.");
        return;
    }
    TTransfer transfer{&job, {}, 0, -1, -1};
    transfer.Clock.start();
    char errorText[CURL_ERROR_SIZE] = {};

    QByteArray url = target;
    QByteArray connectTo;
    if (!in.PeerVerifyName.isEmpty()) {
        // Connect to the address of the URL, but speak to (and verify) the named host.
        QUrl u = QUrl::fromEncoded(target);
        const int port = u.port(u.scheme() == QLatin1String("http") ? 80 : 443);
        connectTo = in.PeerVerifyName.toUtf8() + ':' + QByteArray::number(port) + ':'
                    + QUrl::toAce(u.host()) + ':' + QByteArray::number(port);
        if (u.host().contains(QLatin1Char(':')))   // IPv6 literal
            connectTo = in.PeerVerifyName.toUtf8() + ':' + QByteArray::number(port) + ":[" + u.host().toUtf8()
                        + "]:" + QByteArray::number(port);
        u.setHost(in.PeerVerifyName);
        url = u.toEncoded();
    }
    curl_slist* connectList = connectTo.isEmpty() ? nullptr : curl.SlistAppend(nullptr, connectTo.constData());

    curl_slist* headers = nullptr;
    for (const auto& [name, value] : in.Headers) {
        // "Name;" is libcurl's way to send a header with an empty value.
        const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
        headers = curl.SlistAppend(headers, line.constData());
    }
    if (in.RemoveAccept)
        headers = curl.SlistAppend(headers, "Accept:");
    // No "Expect: 100-continue" round trip for larger bodies.
    headers = curl.SlistAppend(headers, "Expect:");
    bool hasContentType = false;
    for (const auto& h : in.Headers)
        hasContentType = hasContentType || h.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
    if (!hasContentType)
        headers = curl.SlistAppend(headers, "Content-Type:");

    curl.EasySetopt(easy, CURLOPT_URL, url.constData());
    curl.EasySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.EasySetopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl.EasySetopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl.EasySetopt(easy, CURLOPT_SHARE, Share(curl));
    // At most once on the wire: a connection of its own, closed afterwards.
    curl.EasySetopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl.EasySetopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl.EasySetopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.EasySetopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl.EasySetopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    if (!in.ExtraCaPem.isEmpty()) {
        curl.EasySetopt(easy, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
        curl.EasySetopt(easy, CURLOPT_SSL_CTX_DATA, &in.ExtraCaPem);
    }
    curl.EasySetopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 3600L);
    // The system CAs come from the bundle file alone: libcurl then keeps the loaded store between
    // exchanges (with a CA folder as well it reloads the whole bundle for every connection).
    curl.EasySetopt(easy, CURLOPT_CAPATH, nullptr);
    curl.EasySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Straight to the server, as before: no proxy taken from the environment.
    curl.EasySetopt(easy, CURLOPT_PROXY, "");
    curl.EasySetopt(easy, CURLOPT_ACCEPT_ENCODING, in.AcceptEncoding.isEmpty() ? nullptr : in.AcceptEncoding.constData());
    if (!in.UserAgent.isEmpty())
        curl.EasySetopt(easy, CURLOPT_USERAGENT, in.UserAgent.constData());
    curl.EasySetopt(easy, CURLOPT_HTTPHEADER, headers);
    if (connectList)
        curl.EasySetopt(easy, CURLOPT_CONNECT_TO, connectList);
    curl.EasySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(qMax(1, in.ConnectTimeoutMs)));
    // libcurl follows nothing itself: a redirect is judged below, before anything goes to its target.
    curl.EasySetopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl.EasySetopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl.EasySetopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl.EasySetopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl.EasySetopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl.EasySetopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl.EasySetopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl.EasySetopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl.EasySetopt(easy, CURLOPT_XFERINFODATA, &transfer);

    if (in.Verb == "GET" && !in.HasBody) {
        curl.EasySetopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (in.Verb == "HEAD") {
        curl.EasySetopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (in.Verb != "POST")
            curl.EasySetopt(easy, CURLOPT_CUSTOMREQUEST, in.Verb.constData());
        if (in.HasBody || in.Verb == "POST" || in.Verb == "PUT" || in.Verb == "PATCH") {
            curl.EasySetopt(easy, CURLOPT_POST, 1L);
            curl.EasySetopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(in.Body.size()));
            curl.EasySetopt(easy, CURLOPT_POSTFIELDS, in.Body.constData());
        }
        // A redirect after a POST keeps the verb the caller chose only where the status demands it.
    }

    CURLM* multi = ThreadMulti(curl);
    curl.MultiAddHandle(multi, easy);
    const bool tls = url.startsWith("https:");
    CURLcode code = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        if (curl.MultiPerform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        while (CURLMsg* msg = curl.MultiInfoRead(multi, &left)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                code = msg->data.result;
                done = true;
            }
        }
        if (done)
            break;
        if (job.AbortRequested()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // The read time-out counts from the moment the connection is up: the longest wait without
        // any data moving. The connect time-out is libcurl's own.
        if (transfer.LastActivity == 0) {
            curl_off_t up = 0;
            curl.EasyGetinfo(easy, tls ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &up);
            if (up > 0)
                transfer.LastActivity = qMax<qint64>(1, transfer.Clock.elapsed());
        } else if (transfer.Clock.elapsed() - transfer.LastActivity >= in.ReadTimeoutMs) {
            code = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        curl.MultiPoll(multi, nullptr, 0, 20, nullptr);
    }

    long status = 0;
    curl.EasyGetinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    const char* contentType = nullptr;
    curl.EasyGetinfo(easy, CURLINFO_CONTENT_TYPE, &contentType);
    r.Status = int(status);
    r.Answered = status > 0;
    r.ContentType = contentType ? QString::fromUtf8(contentType) : QString();
    if (code == CURLE_OK && status >= 300 && status < 400 && status != 304) {
        const char* location = nullptr;
        curl.EasyGetinfo(easy, CURLINFO_REDIRECT_URL, &location);
        QByteArray allowed = AllowedRedirect(in, target, location ? QByteArray(location) : QByteArray());
        if (!allowed.isEmpty() && next && !in.PeerVerifyName.isEmpty()) {
            // The address to connect to stays the one of the request; the name is checked as before.
            QUrl to = QUrl::fromEncoded(allowed);
            to.setHost(QUrl::fromEncoded(in.Url).host());
            allowed = to.toEncoded();
        }
        if (!allowed.isEmpty() && next) {
            *next = allowed;
        } else {
            r.Failed = true;
            r.Redirected = true;
            // The request went out and was answered: the other side may have carried it out (a 303
            // after a POST is the usual "done, look there"). Its outcome is unknown, not "not sent".
            r.AnswerLost = true;
            r.FailureText = RedirectText();
        }
    } else if (code != CURLE_OK) {
        r.Failed = true;
        if (r.TooLarge) {
            r.FailureText = TooLargeText(in.MaxBodyBytes);
        } else if (code == CURLE_ABORTED_BY_CALLBACK || job.AbortRequested()) {
            r.Aborted = true;
            r.FailureText = QStringLiteral("Afgebroken.");
        } else {
            r.TimedOut = code == CURLE_OPERATION_TIMEDOUT;
            r.FailureText = FailureText(curl, code, errorText);
        }
        curl_off_t up = 0;
        curl.EasyGetinfo(easy, tls ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &up);
        r.AnswerLost = up > 0 || transfer.LastActivity > 0;
    }
    curl.MultiRemoveHandle(multi, easy);
    curl.EasyCleanup(easy);
    curl.SlistFreeAll(headers);
    curl.SlistFreeAll(connectList);
}
