#include "core/TlsTrust.h"

#include "core/OpenSslApi.h"

#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QtDebug>


#include <mutex>

namespace {

std::mutex gExtraMutex;
QByteArray gExtraPem;

} // namespace

int TTlsTrust::AddCaFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "TLS: cannot read the CA file" << path;
        return 0;
    }
    const QList<QSslCertificate> extra = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (extra.isEmpty()) {
        qWarning().noquote() << "TLS: no certificates in" << path;
        return 0;
    }

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> cas = config.caCertificates();
    // Where Qt loads the system roots on demand the default list starts empty, and an explicit
    // list switches that loading off: so the system CAs are put into the list as well.
    if (cas.isEmpty())
        cas = QSslConfiguration::systemCaCertificates();
    int added = 0;
    for (const QSslCertificate& cert : extra) {
        if (cert.isNull() || cas.contains(cert))
            continue;
        cas.append(cert);
        ++added;
        std::lock_guard lock(gExtraMutex);
        gExtraPem += cert.toPem();
    }
    if (added > 0) {
        config.setCaCertificates(cas);
        QSslConfiguration::setDefaultConfiguration(config);
    }
    return added;
}

namespace {

// True when `path` is the TLS library's own CA bundle (after links are followed): its CAs are the
// system's, trusted already, and reading the whole bundle would add none of them.
bool IsSystemCaBundle(const QString& path)
{
    const TOpenSslApi* ssl = TOpenSslApi::Load();
    if (!ssl)
        return false;
    const QString system = QFileInfo(QString::fromLocal8Bit(ssl->X509DefaultCertFile())).canonicalFilePath();
    return !system.isEmpty() && QFileInfo(path).canonicalFilePath() == system;
}

} // namespace

int TTlsTrust::ApplyEnvironment()
{
    const QString path = qEnvironmentVariable("SSL_CERT_FILE");
    if (path.isEmpty() || IsSystemCaBundle(path))
        return 0;
    return AddCaFile(path);
}

void TTlsTrust::EnsureEnvironmentApplied()
{
    static bool applied = false;   // main thread only
    if (applied)
        return;
    applied = true;
    ApplyEnvironment();
}

QByteArray TTlsTrust::ExtraCaPem()
{
    std::lock_guard lock(gExtraMutex);
    return gExtraPem;
}
