#pragma once
// Qt Network behind the program's few uses of it (the downloads and their TLS trust, the DNS look-up of
// the LAN login, raw printing over TCP) lives in a module of its own (tillora_net, beside the program),
// loaded the first time one of them is needed, so that Qt Network and the libraries it pulls in stay
// out of the program's start. Only Qt value types, std::function and this interface cross between the
// two; both sides are built from the same sources against the same Qt.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <utility>

class QObject;

class INetModule
{
public:
    virtual ~INetModule() = default;

    // The certificates of a PEM text added to the trust of Qt's own TLS connections (the downloads),
    // the system's CAs included; those trusted already are skipped. Returns how many were added, with
    // their PEM in addedPem; found is the number of certificates in the text.
    virtual int TrustCaCertificates(const QByteArray& pem, int* found, QByteArray* addedPem) = 0;

    // The addresses of host: A records asked of the DNS server at `server` (an IP address), or of the
    // system's resolver when server is empty. done(records) comes once on the calling thread, with
    // (is IPv4, address) pairs, empty on failure; never after context is gone. Returns false when
    // server is no IP address (the system's resolver is asked instead).
    using TRecords = QList<std::pair<bool, QString>>;
    virtual bool LookupHost(const QString& host, const QString& server, QObject* context,
                            std::function<void(TRecords)> done) = 0;

    // Sends bytes to host:port and closes the connection, blocking the calling (worker) thread. The
    // connect waits up to connectMs; after that the wait is on progress: the send fails when the peer
    // takes no bytes for stallMs, however long the whole transfer runs. Returns kSent, or the step
    // that failed with the socket's reason in error; taken (when given) is the number of bytes handed
    // on to the network before the end, all of them on kSent.
    enum TSendStep { kSent, kConnectFailed, kWriteFailed, kStalled };
    virtual TSendStep SendRaw(const QString& host, quint16 port, const QByteArray& bytes, int connectMs, int stallMs,
                              qint64* taken, QString* error) = 0;

    // GET of url with a transfer time-out; an answer over maxBytes (when > 0) is cut off and fails.
    // done(ok, bytes, error, finalUrl) comes on the calling thread.
    using TGetDone = std::function<void(bool ok, QByteArray bytes, QString error, QUrl url)>;
    virtual void Get(const QUrl& url, int timeoutMs, qint64 maxBytes, TGetDone done) = 0;
};

// The module's entry points, looked up by name. The interface version changes with every change to
// this header, so a module from another build is refused instead of called.
constexpr int kNetModuleInterfaceVersion = 2;
#define TILLORA_NET_VERSION_SYMBOL "TilloraNetModuleVersion"
#define TILLORA_NET_MODULE_SYMBOL "TilloraNetModule"
extern "C" {
using TNetModuleVersionFn = int (*)();
using TNetModuleFn = INetModule* (*)();
}

// The loaded module (loaded on the first call, from the program's folder), or nullptr when it cannot
// be loaded: the reason is logged once and NetModuleLoadFailureText() names it for the cashier.
INetModule* NetModule();
QString NetModuleLoadFailureText();
// Main thread only: notes the program's folder, where the module is looked for, so that a worker
// that loads the module later (raw printing) never reads the application object itself.
void PrepareNetModule();
// Another file name for the module, looked for in the program's folder (before the first use).
void SetNetModuleFileName(const QString& name);
