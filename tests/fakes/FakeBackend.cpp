#include "tests/fakes/FakeBackend.h"

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Compares ASCII text case-insensitively, checking lengths first. The cast to unsigned char keeps
// tolower defined for bytes above 127.
bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Leading spaces and tabs are removed, and trailing spaces, tabs and CR. For example " gzip\r"
// gives "gzip", and an all-blank string gives "".
std::string Trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Window bits 15 + 16 make zlib write a gzip header and trailer rather than a zlib one. The output
// is sized with deflateBound plus 32 bytes so that a single Z_FINISH call completes. An init
// failure returns an empty string.
std::string Gzip(const std::string& data)
{
    z_stream zs{};
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    // total_out is the number of compressed bytes actually written.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}


// Writing to a socket the client has closed would raise SIGPIPE and end the whole test process.
// The signal is ignored once per process.
void IgnoreSigPipe()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// One TLS connection as httplib reads it, keeping every byte read so the request's header block
// can be recovered in arrival order (httplib's own header map is sorted by name).
class TRecordingStream : public httplib::Stream {
public:
    TRecordingStream(int sock, SSL* ssl) : fSock(sock), fSsl(ssl) {}

    // SSL may already hold decrypted bytes that a poll on the socket cannot see, so SSL_pending is
    // checked first. Otherwise it waits up to 5 s.
    bool is_readable() const override { return SSL_pending(fSsl) > 0 || Poll(POLLIN, 5000); }
    bool is_writable() const override { return !fDropped && Poll(POLLOUT, 5000); }

    ssize_t read(char* ptr, size_t size) override
    {
        if (fDropped)
            return -1;
        // Each read is capped at 1 MiB so the size fits SSL_read's int. Every byte read is
        // appended to fRaw. A clean close returns 0 and an error returns -1.
        const int n = SSL_read(fSsl, ptr, static_cast<int>(std::min<size_t>(size, 1 << 20)));
        if (n <= 0)
            return n == 0 ? 0 : -1;
        fRaw.append(ptr, static_cast<size_t>(n));
        return n;
    }

    // Sends in chunks of at most 1 MiB until everything is written. Any failed SSL_write fails the
    // whole write with -1.
    ssize_t write(const char* ptr, size_t size) override
    {
        if (fDropped)
            return -1;
        size_t done = 0;
        while (done < size) {
            const int n = SSL_write(fSsl, ptr + done, static_cast<int>(std::min<size_t>(size - done, 1 << 20)));
            if (n <= 0)
                return -1;
            done += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { PeerName(false, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { PeerName(true, ip, port); }
    socket_t socket() const override { return fSock; }

    const std::string& Raw() const { return fRaw; }
    // Called before each request so that Raw() begins at that request's request line.
    void ResetRaw() { fRaw.clear(); }
    bool Dropped() const { return fDropped; }

    // Cuts the connection at once: the client sees it closed without any answer.
    void Drop()
    {
        // The flag is set first so that later reads and writes return -1 at once and the
        // connection loop skips SSL_shutdown.
        fDropped = true;
        ::shutdown(fSock, SHUT_RDWR);
    }

private:
    // True only when poll reports one of the asked events within ms milliseconds; a timeout or an
    // error gives false.
    bool Poll(short events, int ms) const
    {
        pollfd p{fSock, events, 0};
        return ::poll(&p, 1, ms) > 0 && (p.revents & events);
    }

    // Handles IPv4 addresses only. If the name lookup fails, ip and port are left as they were.
    void PeerName(bool local, std::string& ip, int& port) const
    {
        sockaddr_in a{};
        socklen_t len = sizeof(a);
        const int rc = local ? getsockname(fSock, reinterpret_cast<sockaddr*>(&a), &len)
                             : getpeername(fSock, reinterpret_cast<sockaddr*>(&a), &len);
        if (rc != 0)
            return;
        char buf[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &a.sin_addr, buf, sizeof(buf));
        ip = buf;
        port = ntohs(a.sin_port);
    }

    int fSock;
    SSL* fSsl;
    std::string fRaw;
    bool fDropped = false;
};

// Set by the connection loop only while process_request runs, so Parse and Handle on the same
// thread can reach the raw bytes and drop the connection. It is null outside a request.
thread_local TRecordingStream* tCurrentStream = nullptr;

// httplib's SSL server with our own connection loop, so every request passes through a stream
// that keeps the raw bytes, and so that Stop() ends idle keep-alive connections at once.
class TRecordingServer : public httplib::SSLServer {
public:
    using httplib::SSLServer::SSLServer;

    // Set by TFakeBackend::Stop and read by the connection threads; atomic because no lock is
    // taken.
    std::atomic<bool> Stopping{false};

private:
    // Sets 5 s socket timeouts and does the TLS handshake, closing the socket if the handshake
    // fails. It then serves at most 100 requests on the connection, and the flag passed to
    // process_request is true only for the last of them.
    bool process_and_close_socket(socket_t sock) override
    {
        timeval tv{5, 0};
        setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
        SSL* ssl = SSL_new(ssl_context());
        if (!ssl) {
            ::close(sock);
            return false;
        }
        SSL_set_fd(ssl, sock);
        if (SSL_accept(ssl) != 1) {
            ERR_clear_error();
            SSL_free(ssl);
            ::shutdown(sock, SHUT_RDWR);
            ::close(sock);
            return false;
        }

        TRecordingStream stream(sock, ssl);
        for (int left = 100; left > 0 && !Stopping; --left) {
            if (!WaitReadable(ssl, sock))
                break;
            stream.ResetRaw();
            tCurrentStream = &stream;
            bool closed = false;
            // The callback hands the connection's SSL object to each request.
            const bool ok = process_request(stream, left == 1, closed, [ssl](httplib::Request& req) { req.ssl = ssl; });
            tCurrentStream = nullptr;
            // The connection ends when httplib fails the request, the client asked to close, or a
            // handler dropped it.
            if (!ok || closed || stream.Dropped())
                break;
        }
        // No TLS close_notify is sent on a dropped connection, since its socket is already shut
        // down.
        if (!stream.Dropped())
            SSL_shutdown(ssl);
        ERR_clear_error();
        SSL_free(ssl);
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return true;
    }

    // Keep-alive wait for the next request, checking for Stop() every 50 ms.
    bool WaitReadable(SSL* ssl, int sock)
    {
        // Decrypted bytes already buffered mean the next request is waiting.
        if (SSL_pending(ssl) > 0)
            return true;
        // Polls in 50 ms steps for up to 5000 ms, so a Stop is noticed within about 50 ms. A
        // timeout, a poll error or a stop returns false and ends the connection.
        for (int waited = 0; waited < 5000 && !Stopping; waited += 50) {
            pollfd p{sock, POLLIN, 0};
            const int rc = ::poll(&p, 1, 50);
            if (rc > 0)
                return true;
            if (rc < 0)
                return false;
        }
        return false;
    }
};

// An empty or "*" Method matches any method. When Prefix is set, Path is compared as a prefix of
// the request path rather than for equality.
struct TRoute {
    std::string Method;
    std::string Path;
    bool Prefix = false;
    TFakeHandler Handler;
};

bool MethodMatches(const std::string& routeMethod, const std::string& method)
{
    // For example, a route method "post" matches a request method "POST".
    return routeMethod.empty() || routeMethod == "*" || SameText(routeMethod, method);
}

} // namespace

// Waits for a condition; on the thread of a running Qt application it keeps that thread's events
// flowing, since the client under test usually lives there.
bool FakeWaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Decided once per call, so the loop either pumps Qt events for up to 10 ms per pass or sleeps
    // 5 ms.
    const bool onQtThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    // The condition is tested before the deadline, so a condition already true returns true even
    // with a zero timeout.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (onQtThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// ---- TFakeRequest / TFakeAnswer

bool TFakeRequest::HasHeader(const std::string& name) const
{
    // Header names are matched case-insensitively, as HTTP requires.
    return std::any_of(Headers.begin(), Headers.end(), [&](const auto& h) { return SameText(h.first, name); });
}

// Returns the first match in arrival order. A missing header gives "", just as an empty value
// does.
std::string TFakeRequest::Header(const std::string& name) const
{
    for (const auto& h : Headers)
        if (SameText(h.first, name))
            return h.second;
    return {};
}

// Names are kept as sent, in arrival order and with duplicates.
std::vector<std::string> TFakeRequest::HeaderNames() const
{
    std::vector<std::string> names;
    names.reserve(Headers.size());
    for (const auto& h : Headers)
        names.push_back(h.first);
    return names;
}

// Sets only the status and body; the content type stays at TFakeAnswer's default.
TFakeAnswer TFakeAnswer::Json(std::string body, int status)
{
    TFakeAnswer a;
    a.Status = status;
    a.Body = std::move(body);
    return a;
}

TFakeAnswer TFakeAnswer::Text(std::string body, int status, std::string contentType)
{
    TFakeAnswer a;
    a.Status = status;
    a.ContentType = std::move(contentType);
    a.Body = std::move(body);
    return a;
}

// Carries no status or body; Handle shuts the connection instead of answering.
TFakeAnswer TFakeAnswer::Dropped()
{
    TFakeAnswer a;
    a.Drop = true;
    return a;
}

// ---- TFakeBackend

struct TFakeBackend::TImpl {
    std::unique_ptr<TRecordingServer> Server;
    std::thread Thread;
    // Stays 0 while no server is running.
    int Port = 0;

    // Guards Stopping, Routes, Fallback and Requests. It is mutable so that the const readers can
    // lock it.
    mutable std::mutex Mutex;
    // Wakes answers waiting out a Delay when Stop runs.
    std::condition_variable StopCv;
    bool Stopping = false;
    // Searched newest first, so a later route hides an earlier one that matches the same request.
    std::vector<TRoute> Routes;
    // Used when no route matches: a 404 with body "{}" unless SetFallback changes it.
    TFakeAnswer Fallback = TFakeAnswer::Json("{}", 404);
    // Holds every request received, in order, including dropped ones.
    std::vector<TFakeRequest> Requests;

    void Handle(const httplib::Request& req, httplib::Response& res);
    static TFakeRequest Parse(const httplib::Request& req);
};

// Splits the target at its first '?'. For example, "/a/b?x=1&y=2" gives Path "/a/b" and Query
// "x=1&y=2".
TFakeRequest TFakeBackend::TImpl::Parse(const httplib::Request& req)
{
    TFakeRequest r;
    r.Method = req.method;
    const auto q = req.target.find('?');
    r.Path = req.target.substr(0, q);
    if (q != std::string::npos)
        r.Query = req.target.substr(q + 1);
    r.Body = req.body;
    // httplib takes a multipart body apart into its parts: they are put back in the standard layout.
    if (r.Body.empty() && !req.files.empty()) {
        const std::string type = req.get_header_value("Content-Type");
        const auto at = type.find("boundary=");
        // The offset 9 is the length of "boundary=". Without that parameter, the literal
        // "boundary" is used as the delimiter.
        const std::string boundary = at == std::string::npos ? std::string("boundary") : type.substr(at + 9);
        for (const auto& [name, part] : req.files) {
            r.Body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
            if (!part.filename.empty())
                r.Body += "; filename=\"" + part.filename + "\"";
            r.Body += "\r\n";
            if (!part.content_type.empty())
                r.Body += "Content-Type: " + part.content_type + "\r\n";
            r.Body += "\r\n" + part.content + "\r\n";
        }
        r.Body += "--" + boundary + "--\r\n";
    }
    // httplib reads no body for a GET; one that carries a body (GetHorecaHardcopy) is read here, which
    // also keeps the connection's stream in step.
    if (r.Body.empty() && req.method == "GET" && tCurrentStream && req.has_header("Content-Length")) {
        // An unparsable Content-Length gives 0, and the length is capped at 16 MiB. Reading stops
        // early if the stream ends, keeping only the bytes received.
        const size_t length = std::strtoul(req.get_header_value("Content-Length").c_str(), nullptr, 10);
        std::string body(std::min<size_t>(length, 1 << 24), '\0');
        size_t got = 0;
        while (got < body.size()) {
            const ssize_t n = tCurrentStream->read(body.data() + got, body.size() - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        body.resize(got);
        r.Body = std::move(body);
    }

    // The header block as it arrived; httplib has read it from the stream byte by byte, so the
    // raw buffer starts with this request's request line.
    const std::string raw = tCurrentStream ? tCurrentStream->Raw() : std::string();
    const auto end = raw.find("\r\n\r\n");
    if (end != std::string::npos && raw.compare(0, req.method.size(), req.method) == 0) {
        size_t pos = raw.find("\r\n") + 2;
        // The last header line ends at end, so after it pos becomes end + 2 and the loop stops at
        // the blank line.
        while (pos < end + 2) {
            const auto eol = raw.find("\r\n", pos);
            const std::string line = raw.substr(pos, eol - pos);
            pos = eol + 2;
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            r.Headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
        }
    } else {
        // Should not happen; keeps the headers at least, in httplib's (sorted) order.
        for (const auto& [name, value] : req.headers)
            r.Headers.emplace_back(name, value);
    }
    return r;
}

void TFakeBackend::TImpl::Handle(const httplib::Request& req, httplib::Response& res)
{
    // The request is recorded before routing, so a dropped or failing request still counts.
    TFakeRequest request = Parse(req);
    TFakeHandler handler;
    {
        std::lock_guard lock(Mutex);
        Requests.push_back(request);
        // The handler is copied out under the lock and run after it is released, so slow handlers
        // neither block other requests nor block route changes.
        for (auto it = Routes.rbegin(); it != Routes.rend() && !handler; ++it) {
            if (!MethodMatches(it->Method, request.Method))
                continue;
            if (it->Prefix ? request.Path.compare(0, it->Path.size(), it->Path) == 0 : request.Path == it->Path)
                handler = it->Handler;
        }
        if (!handler) {
            // The fallback is copied at this moment; a later SetFallback does not alter this
            // request's answer.
            const TFakeAnswer fallback = Fallback;
            handler = [fallback](const TFakeRequest&) { return fallback; };
        }
    }

    // TILLORA_FAKE_TRACE=1 shows the exchanges on stderr, for debugging a test.
    static const bool trace = std::getenv("TILLORA_FAKE_TRACE") != nullptr;
    if (trace)
        std::fprintf(stderr, "[fake %d] %s %s%s%s\n", Port, request.Method.c_str(), request.Path.c_str(),
                     request.Query.empty() ? "" : "?", request.Query.c_str());

    TFakeAnswer answer;
    // An exception from a handler becomes a 500 text answer carrying its message.
    try {
        answer = handler(request);
    } catch (const std::exception& e) {
        answer = TFakeAnswer::Text(std::string("fake handler failed: ") + e.what(), 500);
    }

    // Waits on StopCv rather than sleeping so that Stop cuts the wait short. If Stopping is
    // already or becomes true, the answer is dropped.
    if (answer.Delay.count() > 0) {
        std::unique_lock lock(Mutex);
        // A stopping server answers nothing more.
        if (StopCv.wait_for(lock, answer.Delay, [this] { return Stopping; }))
            answer.Drop = true;
    }
    if (trace)
        std::fprintf(stderr, "[fake %d]   -> %s\n", Port, answer.Drop ? "dropped" : std::to_string(answer.Status).c_str());
    // Nothing is written and the socket is shut down, so the client sees a closed connection.
    if (answer.Drop) {
        if (tCurrentStream)
            tCurrentStream->Drop();
        return;
    }

    // httplib compresses compressible answers on its own when the client accepts gzip; hiding the
    // client's Accept-Encoding keeps an answer exactly as the route gave it unless Gzip is set.
    auto& headers = const_cast<httplib::Headers&>(req.headers);
    headers.erase("Accept-Encoding");

    // Route headers are set before the content, and Gzip adds Content-Encoding itself.
    res.status = answer.Status;
    for (const auto& [name, value] : answer.Headers)
        res.set_header(name, value);
    if (answer.Gzip) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(Gzip(answer.Body), answer.ContentType.c_str());
    } else {
        res.set_content(answer.Body, answer.ContentType.c_str());
    }
}

TFakeBackend::TFakeBackend() : f(std::make_unique<TImpl>()) {}

// Stopping here joins the server thread before TImpl, which its handler points to, is destroyed.
TFakeBackend::~TFakeBackend()
{
    Stop();
}

// Returns false if already started, if the certificate or key in CertDir is not usable, if binding
// fails, or if the listen loop is not running within about 2 s (400 × 5 ms). Port 0 picks a free
// port.
bool TFakeBackend::Start(int port)
{
    if (f->Server)
        return false;
    IgnoreSigPipe();
    const std::string cert = CertDir() + "/server.pem";
    const std::string key = CertDir() + "/server.key";
    auto server = std::make_unique<TRecordingServer>(cert.c_str(), key.c_str());
    if (!server->is_valid())
        return false;

    // One catch-all handler is registered for every method; routing happens in Handle, not in
    // httplib.
    auto handler = [impl = f.get()](const httplib::Request& req, httplib::Response& res) { impl->Handle(req, res); };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Patch(".*", handler);
    server->Delete(".*", handler);
    server->Options(".*", handler);
    server->set_keep_alive_timeout(5);
    // Answer at once rather than waiting on delayed acknowledgements (tests and benchmarks time it).
    server->set_tcp_nodelay(true);
    // The library's own socket options share the port (SO_REUSEPORT): a second server on a port in
    // use would start without error and take half of the connections. Only a port left in TIME_WAIT
    // is taken over.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });

    // bind_to_any_port returns the chosen port; a failed bind leaves bound at or below 0.
    int bound = port;
    if (port == 0)
        bound = server->bind_to_any_port("127.0.0.1");
    else if (!server->bind_to_port("127.0.0.1", port))
        bound = -1;
    if (bound <= 0)
        return false;

    {
        // Cleared so that a restarted backend does not drop delayed answers at once.
        std::lock_guard lock(f->Mutex);
        f->Stopping = false;
    }
    f->Port = bound;
    f->Server = std::move(server);
    // The thread only runs the accept loop; the socket is already bound.
    f->Thread = std::thread([s = f->Server.get()] { s->listen_after_bind(); });
    for (int i = 0; i < 400 && !f->Server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return f->Server->is_running();
}

// Binds a probe socket to loopback with SO_REUSEADDR, so a port left in TIME_WAIT counts as free.
// Only EADDRINUSE counts as in use; a socket failure or any other error gives false.
bool TFakeBackend::PortInUse(int port)
{
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0)
        return false;
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool inUse = ::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 && errno == EADDRINUSE;
    ::close(sock);
    return inUse;
}

// Order matters: first, the locked flag and notify wake delayed answers. Next, the server flag
// ends keep-alive waits. Finally, stop ends the listen loop and the thread is joined. Calling it
// when not started does nothing.
void TFakeBackend::Stop()
{
    if (!f->Server)
        return;
    {
        std::lock_guard lock(f->Mutex);
        f->Stopping = true;
    }
    f->StopCv.notify_all();
    f->Server->Stopping = true;
    // stop() does nothing until the listen loop runs; Start() waits for that, this covers a slow start.
    for (int i = 0; i < 400 && !f->Server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    f->Server->stop();
    if (f->Thread.joinable())
        f->Thread.join();
    f->Server.reset();
    // After Stop, BaseUrl gives port 0 until the next Start.
    f->Port = 0;
}

bool TFakeBackend::IsRunning() const
{
    return f->Server && f->Server->is_running();
}

int TFakeBackend::Port() const
{
    return f->Port;
}

QString TFakeBackend::BaseUrl() const
{
    // Always loopback over HTTPS on the bound port.
    return QStringLiteral("https://127.0.0.1:%1").arg(f->Port);
}

QString TFakeBackend::Url(const QString& path) const
{
    // The path is appended as given, so it should start with "/".
    return BaseUrl() + path;
}

void TFakeBackend::On(const std::string& method, const std::string& path, TFakeAnswer answer)
{
    // The fixed answer is captured once and returned as a copy for each request.
    On(method, path, TFakeHandler([answer = std::move(answer)](const TFakeRequest&) { return answer; }));
}

void TFakeBackend::On(const std::string& method, const std::string& path, TFakeHandler handler)
{
    std::lock_guard lock(f->Mutex);
    // Adds an exact-path route; the newest route for the same method and path wins.
    f->Routes.push_back({method, path, false, std::move(handler)});
}

// Wraps the route that matches now, or the current fallback, in a new exact-path route that adds
// delay. Routes added later are not slowed. Delays add up: slowing a path by 200 ms twice gives
// 400 ms, since the second call wraps the first.
void TFakeBackend::SlowDown(const std::string& method, const std::string& path, std::chrono::milliseconds delay)
{
    std::lock_guard lock(f->Mutex);
    TFakeHandler now;
    for (auto it = f->Routes.rbegin(); it != f->Routes.rend() && !now; ++it)
        if (MethodMatches(it->Method, method)
            && (it->Prefix ? path.compare(0, it->Path.size(), it->Path) == 0 : path == it->Path))
            now = it->Handler;
    if (!now) {
        const TFakeAnswer fallback = f->Fallback;
        now = [fallback](const TFakeRequest&) { return fallback; };
    }
    f->Routes.push_back({method, path, false, [now, delay](const TFakeRequest& request) {
                             TFakeAnswer answer = now(request);
                             answer.Delay += delay;
                             return answer;
                         }});
}

void TFakeBackend::OnPrefix(const std::string& method, const std::string& prefix, TFakeAnswer answer)
{
    // Matching is by plain string prefix: "/Get" matches both "/GetPassTemplate" and
    // "/GetVisitorImage".
    OnPrefix(method, prefix, TFakeHandler([answer = std::move(answer)](const TFakeRequest&) { return answer; }));
}

void TFakeBackend::OnPrefix(const std::string& method, const std::string& prefix, TFakeHandler handler)
{
    std::lock_guard lock(f->Mutex);
    f->Routes.push_back({method, prefix, true, std::move(handler)});
}

void TFakeBackend::SetFallback(TFakeAnswer answer)
{
    std::lock_guard lock(f->Mutex);
    // Affects only requests that find no route after this call.
    f->Fallback = std::move(answer);
}

// Uses the same newest-first lookup as Handle, so a new route can delegate to the one it hides.
// When nothing matches, the fallback is captured at call time.
TFakeHandler TFakeBackend::RouteFor(const std::string& method, const std::string& path) const
{
    std::lock_guard lock(f->Mutex);
    for (auto it = f->Routes.rbegin(); it != f->Routes.rend(); ++it) {
        if (!MethodMatches(it->Method, method))
            continue;
        if (it->Prefix ? path.compare(0, it->Path.size(), it->Path) == 0 : path == it->Path)
            return it->Handler;
    }
    const TFakeAnswer fallback = f->Fallback;
    return [fallback](const TFakeRequest&) { return fallback; };
}

void TFakeBackend::ClearRoutes()
{
    // The fallback and the recorded requests are kept.
    std::lock_guard lock(f->Mutex);
    f->Routes.clear();
}

std::vector<TFakeRequest> TFakeBackend::Requests() const
{
    std::lock_guard lock(f->Mutex);
    // Returns a copy, so the caller may read it while requests keep arriving.
    return f->Requests;
}

std::size_t TFakeBackend::RequestCount() const
{
    std::lock_guard lock(f->Mutex);
    return f->Requests.size();
}

TFakeRequest TFakeBackend::LastRequest() const
{
    std::lock_guard lock(f->Mutex);
    // Returns an empty TFakeRequest when nothing has been received.
    return f->Requests.empty() ? TFakeRequest{} : f->Requests.back();
}

void TFakeBackend::ClearRequests()
{
    std::lock_guard lock(f->Mutex);
    f->Requests.clear();
}

bool TFakeBackend::WaitForRequests(std::size_t n, std::chrono::milliseconds timeout) const
{
    // n counts all requests since the last ClearRequests, not only those arriving after this call.
    return FakeWaitUntil([this, n] { return RequestCount() >= n; }, timeout);
}

std::string TFakeBackend::CertDir()
{
    // A non-empty TILLORA_TEST_CERTS overrides the directory fixed at build time.
    const char* env = std::getenv("TILLORA_TEST_CERTS");
    if (env && *env)
        return env;
    return TILLORA_FAKES_CERT_DIR;
}

std::string TFakeBackend::CaFile()
{
    // Taken from the same directory as the server's certificate and key.
    return CertDir() + "/ca.pem";
}
