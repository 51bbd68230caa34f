#include "core/TlsTrust.h"

#include "core/NetModule.h"
#include "core/OpenSslApi.h"

#include <QFile>
#include <QFileInfo>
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
    INetModule* net = NetModule();
    if (!net) {
        qWarning().noquote() << "TLS: the CA file" << path << "is not used:" << NetModuleLoadFailureText();
        return 0;
    }
    int found = 0;
    QByteArray pem;
    const int added = net->TrustCaCertificates(file.readAll(), &found, &pem);
    if (found == 0) {
        qWarning().noquote() << "TLS: no certificates in" << path;
        return 0;
    }
    std::lock_guard lock(gExtraMutex);
    gExtraPem += pem;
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
