#pragma once
// Fake back end for tests and the demo: an HTTPS server on 127.0.0.1 whose routes a test
// registers per case, and which records every request it receives, headers in arrival order.
// Requests the HTTP layer refuses before routing get httplib's own error answer and are not
// recorded: a malformed request, or a POST, PUT or PATCH without Content-Length (httplib then
// waits 5 s for the body; QNAM's post() and put() always send the length, sendCustomRequest()
// without data does not).
// TILLORA_FAKE_TRACE=1 in the environment prints every exchange on stderr.

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// One request as it arrived. Header names keep the spelling the client sent.
struct TFakeRequest {
    std::string Method;                                         // "GET", "POST", ...
    std::string Path;                                           // without the query, not decoded ("/api/Loginmember")
    std::string Query;                                          // raw text after '?', empty when none
    std::vector<std::pair<std::string, std::string>> Headers;   // in arrival order, duplicates kept
    std::string Body;                                           // chunked or gzip/deflate request bodies arrive decoded

    bool HasHeader(const std::string& name) const;              // name compared without regard to case
    std::string Header(const std::string& name) const;          // first value; empty when absent
    std::vector<std::string> HeaderNames() const;               // names in arrival order
};

// The answer a route gives.
struct TFakeAnswer {
    int Status = 200;
    std::string ContentType = "application/json";
    std::string Body;
    std::vector<std::pair<std::string, std::string>> Headers;   // extra answer headers
    std::chrono::milliseconds Delay{0};                          // wait this long before answering
    bool Drop = false;                                          // close the connection without any answer
    bool Gzip = false;                                          // send the body gzip-compressed ("Content-Encoding: gzip")

    static TFakeAnswer Json(std::string body, int status = 200);
    static TFakeAnswer Text(std::string body, int status = 200, std::string contentType = "text/plain");
    static TFakeAnswer Dropped();
};

using TFakeHandler = std::function<TFakeAnswer(const TFakeRequest&)>;

// Waits until done() holds or the time is up; on the thread of a running Qt application it keeps that
// thread's events flowing, since the client under test usually lives there.
bool FakeWaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

class TFakeBackend {
public:
    TFakeBackend();
    ~TFakeBackend();                                            // stops
    TFakeBackend(const TFakeBackend&) = delete;
    TFakeBackend& operator=(const TFakeBackend&) = delete;

    // Listens on 127.0.0.1; port 0 picks a free port. Uses server.pem/server.key from CertDir().
    // False when the certificate cannot be loaded or the port cannot be bound: a port another server
    // listens on is refused (no port sharing), also when that server is another fake back end.
    bool Start(int port = 0);
    void Stop();                                                // joins the server thread; safe to call twice
    bool IsRunning() const;
    int Port() const;
    QString BaseUrl() const;                                    // "https://127.0.0.1:<port>"
    QString Url(const QString& path) const;                     // BaseUrl() + path (path starts with '/')

    // Routes. Method "" or "*" matches any method. The route registered last wins, so a case can
    // override an earlier one. Unmatched requests get the fallback (404, empty JSON object).
    void On(const std::string& method, const std::string& path, TFakeAnswer answer);     // exact path
    void On(const std::string& method, const std::string& path, TFakeHandler handler);
    void OnPrefix(const std::string& method, const std::string& prefix, TFakeAnswer answer);
    void OnPrefix(const std::string& method, const std::string& prefix, TFakeHandler handler);
    void SetFallback(TFakeAnswer answer);
    // The route that answers the path now keeps answering it, each answer after the delay.
    void SlowDown(const std::string& method, const std::string& path, std::chrono::milliseconds delay);
    void ClearRoutes();
    // The handler a request of that method to that path would get now (the fallback when no route
    // matches): a later route can answer some cases itself and hand the others on.
    TFakeHandler RouteFor(const std::string& method, const std::string& path) const;

    // Recorded requests, in arrival order. Thread-safe.
    std::vector<TFakeRequest> Requests() const;
    std::size_t RequestCount() const;
    TFakeRequest LastRequest() const;                           // empty request when none
    void ClearRequests();
    // Waits until at least n requests were recorded (counting from the last ClearRequests).
    // On the thread of a running QCoreApplication it keeps processing Qt events while it waits.
    bool WaitForRequests(std::size_t n, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;

    // Whether something listens on the port of 127.0.0.1 already (Start cannot take it then).
    static bool PortInUse(int port);

    // Test certificates made by the build: TILLORA_TEST_CERTS, else the build's own folder.
    static std::string CertDir();
    static std::string CaFile();                                // CertDir() + "/ca.pem"

private:
    struct TImpl;
    std::unique_ptr<TImpl> f;
};

// A raw TCP printer on 127.0.0.1 that keeps the bytes of every connection.
class TFakeTcpPrinter {
public:
    TFakeTcpPrinter();
    ~TFakeTcpPrinter();
    TFakeTcpPrinter(const TFakeTcpPrinter&) = delete;
    TFakeTcpPrinter& operator=(const TFakeTcpPrinter&) = delete;

    bool Start(int port = 0);                                   // port 0 picks a free port
    void Stop();
    int Port() const;

    // Bytes received per connection, in accept order (a connection still open shows what arrived so far).
    std::vector<std::string> Connections() const;
    std::size_t ClosedCount() const;                            // connections the peer has closed
    void Clear();
    // Waits until at least n connections were closed by the peer (processes Qt events as above).
    bool WaitForClosed(std::size_t n, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> f;
};

// Puts the fake `lp` first on PATH for the lifetime of the object and gives it a private record
// folder; restores PATH and the fake's variables when destroyed. Not for use from several threads.
// Each call of the fake records its argument list and the content of every argument that names an
// existing file (or its standard input when none does), prints "request id is fake-<n> (1 file(s))"
// and exits with ExitCode.
class TFakeLp {
public:
    struct TJob {
        std::vector<std::string> Args;                          // argv[1..], exactly as passed
        std::string Content;                                    // the job file content(s), concatenated
    };

    TFakeLp();
    ~TFakeLp();
    TFakeLp(const TFakeLp&) = delete;
    TFakeLp& operator=(const TFakeLp&) = delete;

    void SetExitCode(int code);                                 // taken by calls made after this
    std::string RecordDir() const;
    std::vector<TJob> Jobs() const;                             // in call order

    static std::string BinDir();                                // folder holding the fake `lp`

    // Environment variables the fake reads.
    static constexpr const char* RecordDirVar = "TILLORA_FAKE_LP_RECORD";
    static constexpr const char* ExitCodeVar = "TILLORA_FAKE_LP_EXIT";

private:
    struct TImpl;
    std::unique_ptr<TImpl> f;
};
