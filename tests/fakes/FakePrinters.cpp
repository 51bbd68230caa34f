// The fake raw-TCP ticket printer and the fake print queue command.
#include "tests/fakes/FakeBackend.h"
#include "tests/fakes/FakePrinterPace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <map>
#include <mutex>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// ---- TFakeTcpPrinter

namespace {

// Pacing settings that ReadSlowly stores for a printer; all zeros means full speed and no stop.
struct TPace
{
    std::size_t ChunkBytes = 0;
    std::chrono::milliseconds Pause{0};
    std::size_t StopAfter = 0;
};

// The pace asked for a printer before its Start, by printer.
std::mutex gPaceMutex;
// Keyed by printer address. Start removes the entry, so a later Start without a new ReadSlowly
// call runs at full speed.
std::map<const TFakeTcpPrinter*, TPace> gPaces;

// Returns a zeroed TPace when no pace was asked for this printer.
TPace TakePace(const TFakeTcpPrinter* printer)
{
    std::lock_guard lock(gPaceMutex);
    const auto it = gPaces.find(printer);
    if (it == gPaces.end())
        return {};
    const TPace pace = it->second;
    gPaces.erase(it);
    return pace;
}

} // namespace

// A second call for the same printer overwrites the first. It takes effect only at the next Start,
// which copies the values into TImpl.
void ReadSlowly(TFakeTcpPrinter& printer, std::size_t chunkBytes, std::chrono::milliseconds pause, std::size_t stopAfter)
{
    std::lock_guard lock(gPaceMutex);
    gPaces[&printer] = {chunkBytes, pause, stopAfter};
}

// Listener and Port belong to the caller's thread. Received and Closed are shared with the Run
// thread under Mutex. The pace fields are written before the thread starts and only read
// afterwards.
struct TFakeTcpPrinter::TImpl {
    int Listener = -1;
    int Port = 0;
    std::thread Thread;
    std::atomic<bool> Stopping{false};

    mutable std::mutex Mutex;
    std::vector<std::string> Received;      // per connection, in accept order
    std::size_t Closed = 0;

    std::size_t ChunkBytes = 0;             // 0: as fast as it can
    std::chrono::milliseconds Pause{0};
    std::size_t StopAfter = 0;              // 0: reads everything

    void Run();
};

// Single-threaded poll loop over the listener and every open connection. The 50 ms poll timeout
// means Stopping is seen within about one turn plus any pacing sleep.
void TFakeTcpPrinter::TImpl::Run()
{
    struct TConn {
        int Fd;
        std::size_t Index;
    };
    std::vector<TConn> conns;
    // Bytes read since the last pause, summed over all connections.
    std::size_t sinceRest = 0;
    while (!Stopping) {
        std::size_t readThisTurn = 0;
        std::vector<pollfd> fds;
        fds.push_back({Listener, POLLIN, 0});
        for (const auto& c : conns) {
            // A printer that hung mid-job no longer reads: its connection just stays open.
            bool hung = false;
            if (StopAfter > 0) {
                std::lock_guard lock(Mutex);
                hung = Received[c.Index].size() >= StopAfter;
            }
            // With events 0, poll still reports POLLHUP and POLLERR for the socket, so a hung
            // connection's close is still noticed.
            fds.push_back({c.Fd, short(hung ? 0 : POLLIN), 0});
        }
        // A timeout or poll error just starts the next turn, which rebuilds fds from conns.
        if (::poll(fds.data(), fds.size(), 50) <= 0)
            continue;
        // At most one connection is accepted per turn. It is appended after fds was built, so
        // fds[i] still maps to conns[i - 1] below, and the new socket is first polled next turn.
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept(Listener, nullptr, nullptr);
            if (fd >= 0) {
                std::lock_guard lock(Mutex);
                Received.emplace_back();
                conns.push_back({fd, Received.size() - 1});
            }
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            TConn& c = conns[i - 1];
            char buf[8192];
            std::size_t want = sizeof(buf);
            if (StopAfter > 0) {
                std::lock_guard lock(Mutex);
                // The bytes still allowed before the stop point. For example, StopAfter 100 with
                // 90 received gives want 10. The inner min keeps the subtraction from wrapping.
                want = std::min(want, StopAfter - std::min(StopAfter, Received[c.Index].size()));
            }
            // The connection already holds StopAfter bytes: nothing is read, and it closes only
            // when the peer does.
            if (want == 0) {
                // A hung printer reads nothing more, but notices the sender going away.
                if (fds[i].revents & (POLLHUP | POLLERR)) {
                    std::lock_guard lock(Mutex);
                    ::close(c.Fd);
                    c.Fd = -1;
                    ++Closed;
                }
                continue;
            }
            // poll reported readable or hung up, so recv returns data, 0 at end of stream, or an
            // error.
            const ssize_t n = ::recv(c.Fd, buf, want, 0);
            std::lock_guard lock(Mutex);
            if (n > 0) {
                Received[c.Index].append(buf, static_cast<std::size_t>(n));
                readThisTurn += static_cast<std::size_t>(n);
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(c.Fd);
                c.Fd = -1;
                ++Closed;
            }
        }
        // Drops the sockets closed this turn. Their Received slots stay, addressed by Index.
        conns.erase(std::remove_if(conns.begin(), conns.end(), [](const TConn& c) { return c.Fd < 0; }), conns.end());
        // The pause follows any turn that brings the running total to ChunkBytes or more. One turn
        // may read up to 8192 bytes per connection. For example, ChunkBytes 1000 with turns of 600
        // and then 500 bytes pauses after the second turn and resets the total to 0, dropping the
        // extra 100.
        if (ChunkBytes > 0 && Pause.count() > 0) {
            // Once a chunk's worth has been read, the printer is busy for a while.
            sinceRest += readThisTurn;
            if (sinceRest >= ChunkBytes) {
                sinceRest = 0;
                std::this_thread::sleep_for(Pause);
            }
        }
    }
    // Connections still open at stop are closed without being counted in Closed.
    for (const auto& c : conns)
        ::close(c.Fd);
}

TFakeTcpPrinter::TFakeTcpPrinter() : f(std::make_unique<TImpl>()) {}

TFakeTcpPrinter::~TFakeTcpPrinter()
{
    Stop();
}

// Returns false while already listening. A printer can start again after Stop, keeping what it
// received.
bool TFakeTcpPrinter::Start(int port)
{
    if (f->Listener >= 0)
        return false;
    const TPace pace = TakePace(this);
    f->ChunkBytes = pace.ChunkBytes;
    f->Pause = pace.Pause;
    f->StopAfter = pace.StopAfter;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int yes = 1;
    // Allows binding the same port again soon after Stop while old connections linger in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    if (f->ChunkBytes > 0 || f->StopAfter > 0) {
        // Inherited by the connections it accepts: the system buffers little on the printer's side.
        const int small = 16 * 1024;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose. getsockname then reads back the real port for Port().
    addr.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof(addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 16) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return false;
    }
    f->Listener = fd;
    f->Port = ntohs(addr.sin_port);
    f->Stopping = false;
    // The thread keeps a raw TImpl pointer. This holds because the destructor calls Stop, which
    // joins the thread before f is freed.
    f->Thread = std::thread([impl = f.get()] { impl->Run(); });
    return true;
}

// No-op when not listening. It joins before closing the listener so that Run never polls a closed
// descriptor. Received and Closed are kept.
void TFakeTcpPrinter::Stop()
{
    if (f->Listener < 0)
        return;
    f->Stopping = true;
    if (f->Thread.joinable())
        f->Thread.join();
    ::close(f->Listener);
    f->Listener = -1;
    f->Port = 0;
}


int TFakeTcpPrinter::Port() const
{
    return f->Port;
}

std::vector<std::string> TFakeTcpPrinter::Connections() const
{
    std::lock_guard lock(f->Mutex);
    return f->Received;
}

std::size_t TFakeTcpPrinter::ClosedCount() const
{
    std::lock_guard lock(f->Mutex);
    return f->Closed;
}

// For example, with 3 connections of which 2 are closed, nothing is cleared.
void TFakeTcpPrinter::Clear()
{
    std::lock_guard lock(f->Mutex);
    // Connections still open keep their slot, so only a fully idle printer is cleared.
    if (f->Closed == f->Received.size()) {
        f->Received.clear();
        f->Closed = 0;
    }
}

// Counts closes since the last effective Clear, because Closed is reset only there.
bool TFakeTcpPrinter::WaitForClosed(std::size_t n, std::chrono::milliseconds timeout) const
{
    return FakeWaitUntil([this, n] { return ClosedCount() >= n; }, timeout);
}

// ---- TFakeLp

struct TFakeLp::TImpl {
    // The record folder handed to the fake. QTemporaryDir deletes it with this object.
    QTemporaryDir Dir;
    // The optionals tell an unset variable apart from one set to an empty value, so the destructor
    // can restore either state.
    std::optional<QByteArray> OldPath, OldRecord, OldExit;
};

namespace {

std::optional<QByteArray> Env(const char* name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

void Restore(const char* name, const std::optional<QByteArray>& value)
{
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Saves the three variables before overwriting them. When the old PATH is unset or empty, PATH
// becomes BinDir() alone, since a trailing ':' would add the current directory to the search.
TFakeLp::TFakeLp() : f(std::make_unique<TImpl>())
{
    f->OldPath = Env("PATH");
    f->OldRecord = Env(RecordDirVar);
    f->OldExit = Env(ExitCodeVar);
    QByteArray path = QByteArray::fromStdString(BinDir());
    if (f->OldPath && !f->OldPath->isEmpty())
        path += ':' + *f->OldPath;
    qputenv("PATH", path);
    qputenv(RecordDirVar, QFile::encodeName(f->Dir.path()));
    // Calls succeed until SetExitCode says otherwise.
    qputenv(ExitCodeVar, "0");
}

TFakeLp::~TFakeLp()
{
    Restore("PATH", f->OldPath);
    Restore(RecordDirVar, f->OldRecord);
    Restore(ExitCodeVar, f->OldExit);
}

void TFakeLp::SetExitCode(int code)
{
    qputenv(ExitCodeVar, QByteArray::number(code));
}

std::string TFakeLp::RecordDir() const
{
    return QFile::encodeName(f->Dir.path()).toStdString();
}

// Reads job-1, job-2 and so on, stopping at the first missing number. Each argument in "args" ends
// in a NUL, and text after the last NUL is ignored. When "data" is absent, "data.part" is read
// instead, and Content is empty when neither exists.
std::vector<TFakeLp::TJob> TFakeLp::Jobs() const
{
    std::vector<TJob> jobs;
    const QDir dir(f->Dir.path());
    for (int n = 1;; ++n) {
        const QString job = dir.filePath(QStringLiteral("job-%1").arg(n));
        if (!QDir(job).exists())
            break;
        TJob j;
        const QByteArray args = ReadAll(job + QStringLiteral("/args"));
        qsizetype start = 0;
        for (qsizetype i = 0; i < args.size(); ++i) {
            if (args[i] == '\0') {
                j.Args.push_back(args.mid(start, i - start).toStdString());
                start = i + 1;
            }
        }
        const QString data = QFile::exists(job + QStringLiteral("/data")) ? job + QStringLiteral("/data")
                                                                          : job + QStringLiteral("/data.part");
        j.Content = ReadAll(data).toStdString();
        jobs.push_back(std::move(j));
    }
    return jobs;
}

std::string TFakeLp::BinDir()
{
    // The folder is fixed by the build through the TILLORA_FAKES_BIN_DIR macro.
    return TILLORA_FAKES_BIN_DIR;
}
