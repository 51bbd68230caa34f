#pragma once
// The HTTP transport under the REST tables: libcurl on one worker thread, one exchange at a time.
// libcurl is loaded by the first exchange (core/CurlApi.h); without it every exchange ends as an error.
// Every exchange gets a connection of its own that is closed afterwards, so a request is never
// re-sent behind the caller's back (a library retry on a dropped, reused connection cannot happen)
// and a connection the server closed while idle never turns into a failure.
// The result is handed to the main thread; the caller's queue decides what runs next.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

struct TCurlApi;

enum class TRedirects
{
    Refuse,             // a 3xx answer ends the exchange as a failure
    SameHostHttps,      // followed (at most a few times) only to https on the same host and port
};

// Everything needed to send one exchange, fixed on the main thread when the request is started.
struct TCurlRequest
{
    QByteArray Verb = "GET";
    QByteArray Url;                                     // fully encoded
    QList<QPair<QByteArray, QByteArray>> Headers;       // in sending order; an empty value is sent empty
    QByteArray Body;
    bool HasBody = false;
    bool RemoveAccept = false;                          // send no Accept header at all
    QByteArray UserAgent;
    QByteArray AcceptEncoding = "gzip, deflate";
    int ConnectTimeoutMs = 30000;
    int ReadTimeoutMs = 30000;                          // longest wait without any data moving
    // A redirect is never followed by default: libcurl would send every header (passwords and API
    // keys included) and the body on to the other address. The update download may follow one to
    // https on the same host and port.
    TRedirects Redirects = TRedirects::Refuse;
    // The most bytes an answer may hold once decompressed; a larger one ends the exchange as a failure
    // (a small compressed answer can unpack to gigabytes).
    qint64 MaxBodyBytes = kDefaultMaxBodyBytes;
    static constexpr qint64 kDefaultMaxBodyBytes = qint64(64) * 1024 * 1024;
    QString PeerVerifyName;                             // check the certificate against this name
    QByteArray ExtraCaPem;                              // CAs trusted besides the system's
};

struct TCurlResult
{
    bool Answered = false;                              // an HTTP status arrived
    int Status = 0;
    QString StatusText;
    QByteArray Body;                                    // decompressed
    QString ContentType;
    QList<QPair<QByteArray, QByteArray>> Headers;
    bool Failed = false;                                // transport failure (no complete answer)
    bool TimedOut = false;
    bool Aborted = false;
    bool Redirected = false;                            // a redirect that was not followed
    bool TooLarge = false;                              // the answer outgrew Request.MaxBodyBytes
    // The connection was up when it failed: the request may have been carried out by the server,
    // but its answer is lost. Whoever sent it must ask what became of it before sending it again.
    bool AnswerLost = false;
    QString FailureText;
};

// One exchange on its way. Abort() may be called from the main thread at any time.
class TCurlJob
{
public:
    TCurlRequest Request;
    TCurlResult Result;
    // Runs on the main thread once the exchange has ended (never when the application is gone).
    std::function<void()> OnDone;

    void Abort();
    bool AbortRequested() const { return fAbort.load(); }

private:
    std::atomic<bool> fAbort{false};
};

class TCurlTransport
{
public:
    // Hands the job to the worker thread of its road. Jobs of one road run one after the other in the
    // order given; the roads run side by side. The empty road is the back end's.
    static void Start(std::shared_ptr<TCurlJob> job, const QByteArray& road = {});
    // Runs one exchange on the calling thread (the worker, or a benchmark's plain side).
    static void Perform(TCurlJob& job);
    // The text a time-out ends with.
    static QString TimeoutText();
    // The text a connection that broke before the answer was in ends with.
    static QString DroppedText();
    // The text a redirect that is not followed ends with.
    static QString RedirectText();
    // The text an answer larger than maxBytes ends with.
    static QString TooLargeText(qint64 maxBytes);
    // Room kept free behind a received body's last byte, so that a reader that reads ahead in blocks
    // (the JSON fill) reads the answer where it lies instead of copying it first.
    static constexpr qsizetype kBodySpare = 64;
    // Appends received bytes to a body with kBodySpare free bytes behind them, growing by doubling.
    static void AppendBody(QByteArray& body, const char* data, qsizetype n);

private:
    // One pass of an exchange to target. When next is given and the answer is a redirect the request
    // may follow, next receives its target and nothing is recorded as a failure.
    static void PerformOne(TCurlJob& job, const QByteArray& target, const TCurlApi& curl, QByteArray* next);
};
