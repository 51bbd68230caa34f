// The module side of core/NetModule.h: Qt Network's look-ups, sockets, downloads and TLS settings.
#include "core/NetModule.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDnsLookup>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>

#include <memory>

namespace {

// The single implementation of INetModule; TilloraNetModule hands out one static instance of it,
// and it holds no state of its own.
class TNetModule final : public INetModule
{
public:
    // Reads every PEM certificate in pem and reports how many were read through found. It then
    // adds to the process-wide default SSL configuration those not already trusted, appends each
    // added one's PEM to addedPem, and returns the number added. Example: a bundle of three, one
    // of them already trusted, gives found 3 and a return of 2.
    int TrustCaCertificates(const QByteArray& pem, int* found, QByteArray* addedPem) override
    {
        const QList<QSslCertificate> extra = QSslCertificate::fromData(pem, QSsl::Pem);
        if (found)
            *found = int(extra.size());
        if (extra.isEmpty())
            return 0;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> cas = config.caCertificates();
        // Where Qt loads the system roots on demand the default list starts empty, and an explicit
        // list switches that loading off: so the system CAs are put into the list as well.
        if (cas.isEmpty())
            cas = QSslConfiguration::systemCaCertificates();
        int added = 0;
        for (const QSslCertificate& cert : extra) {
            // Null certificates and ones already in the list are skipped, so a second call with
            // the same bundle adds nothing and returns 0.
            if (cert.isNull() || cas.contains(cert))
                continue;
            cas.append(cert);
            ++added;
            if (addedPem)
                *addedPem += cert.toPem();
        }
        // The default configuration is replaced only when something was added; it applies to SSL
        // sockets set up after this call.
        if (added > 0) {
            config.setCaCertificates(cas);
            QSslConfiguration::setDefaultConfiguration(config);
        }
        return added;
    }

    // An empty server resolves through the system resolver and keeps IPv4 addresses only, each
    // flagged true. A server written as an IP address is asked for A records through QDnsLookup.
    // done runs once with the records, empty on error. A false return means a non-empty server
    // that is not an IP address; the system resolver is still used then.
    bool LookupHost(const QString& host, const QString& server, QObject* context,
                    std::function<void(TRecords)> done) override
    {
        QHostAddress address;
        const bool usable = server.trimmed().isEmpty() || address.setAddress(server.trimmed());
        if (!usable)
            address.clear();
        if (address.isNull()) {
            QHostInfo::lookupHost(host, context, [done = std::move(done)](const QHostInfo& info) {
                TRecords records;
                if (info.error() == QHostInfo::NoError)
                    for (const QHostAddress& a : info.addresses())
                        if (a.protocol() == QAbstractSocket::IPv4Protocol)
                            records.append({true, a.toString()});
                done(records);
            });
            return usable;
        }
        // Parented to context, so the lookup goes with context if it never finishes; the finished
        // handler otherwise deletes it.
        auto* lookup = new QDnsLookup(QDnsLookup::A, host, address, context);
        QObject::connect(lookup, &QDnsLookup::finished, context, [lookup, done = std::move(done)] {
            TRecords records;
            if (lookup->error() == QDnsLookup::NoError)
                for (const QDnsHostAddressRecord& r : lookup->hostAddressRecords())
                    records.append({r.value().protocol() == QAbstractSocket::IPv4Protocol, r.value().toString()});
            lookup->deleteLater();
            done(records);
        });
        lookup->lookup();
        return true;
    }

    // Blocking. It connects within connectMs, hands all bytes to the socket, waits until they have
    // been flushed, and then closes. taken receives the bytes that left the buffer, and the return
    // value names the step reached.
    TSendStep SendRaw(const QString& host, quint16 port, const QByteArray& bytes, int connectMs, int stallMs,
                      qint64* taken, QString* error) override
    {
        QTcpSocket socket;
        qint64 sent = 0;
        // Takes the socket's error text and the progress so far before abort discards any unsent
        // data.
        const auto fail = [&](TSendStep step) {
            if (error)
                *error = socket.errorString();
            if (taken)
                *taken = sent;
            socket.abort();
            return step;
        };
        socket.connectToHost(host, port);
        if (!socket.waitForConnected(connectMs))
            return fail(kConnectFailed);
        if (socket.write(bytes) != bytes.size())
            return fail(kWriteFailed);
        // The wait is on progress, not on the whole job: a slow printer that keeps reading gets all of
        // it, one that stops taking bytes is given up on after stallMs without any.
        qint64 waiting = socket.bytesToWrite();
        QDeadlineTimer idle(stallMs);
        while (waiting > 0) {
            // The wait is at least 1 ms because remainingTime can reach 0. With a negative stallMs
            // the timer never expires, so only a dropped connection ends a stall.
            const bool wrote = socket.waitForBytesWritten(int(qMax<qint64>(1, idle.remainingTime())));
            const qint64 now = socket.bytesToWrite();
            // Example: 1000 bytes with 300 still pending gives sent 700.
            sent = qint64(bytes.size()) - now;
            if (now < waiting) {
                waiting = now;
                idle.setRemainingTime(stallMs);
                continue;
            }
            // Without progress, a dropped connection counts as a write failure before the stall
            // check runs.
            if (socket.state() != QAbstractSocket::ConnectedState)
                return fail(kWriteFailed);
            if (!wrote && idle.hasExpired())
                return fail(kStalled);
        }
        sent = bytes.size();
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(connectMs);
        if (taken)
            *taken = sent;
        return kSent;
    }

    // One QNetworkAccessManager, parented to the application, serves every call. The transfer
    // timeout aborts a download that receives no data for timeoutMs.
    void Get(const QUrl& url, int timeoutMs, qint64 maxBytes, TGetDone done) override
    {
        static QNetworkAccessManager* manager = nullptr;   // main thread only, lives for the run
        if (!manager)
            manager = new QNetworkAccessManager(QCoreApplication::instance());
        QNetworkRequest request(url);
        request.setTransferTimeout(timeoutMs);
        QNetworkReply* reply = manager->get(request);
        if (maxBytes > 0)
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
                if (received > maxBytes)
                    reply->abort();
            });
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, maxBytes, done = std::move(done)] {
            reply->deleteLater();
            // A non-HTTP reply has no status attribute, so status is 0 and the 2xx check fails it.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
                done(false, {}, reply->errorString(), reply->url());
                return;
            }
            // Reading maxBytes + 1 bytes shows an overrun. With maxBytes 100, a 101-byte body
            // reads 101 bytes and fails with an empty error text.
            QByteArray bytes = maxBytes > 0 ? reply->read(maxBytes + 1) : reply->readAll();
            if (maxBytes > 0 && bytes.size() > maxBytes) {
                done(false, {}, QString(), reply->url());
                return;
            }
            done(true, std::move(bytes), {}, reply->url());
        });
    }
};

} // namespace

extern "C" {

// Exported with C linkage so it can be resolved by its plain name; returns the interface version
// this module was built with.
Q_DECL_EXPORT int TilloraNetModuleVersion()
{
    return kNetModuleInterfaceVersion;
}

Q_DECL_EXPORT INetModule* TilloraNetModule()
{
    // A function-local static: one module per process, created on the first call.
    static TNetModule module;
    return &module;
}

} // extern "C"
