// The program trusts the system CAs plus those named by SSL_CERT_FILE, and nothing else.
#include "core/TlsTrust.h"
#include "tests/fakes/FakeBackend.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QFileInfo>

#include <openssl/x509.h>

#include <optional>

namespace {

// What one GET ended with, as the test sees it: the reply's final error, the TLS errors reported
// during the handshake (empty when none were raised), and the body read once it finished.
struct TOutcome {
    QNetworkReply::NetworkError Error = QNetworkReply::NoError;
    QList<QSslError> SslErrors;
    QByteArray Body;
};

// Sends one GET and blocks until the reply finishes or 15 s pass. The 10 s transfer timeout is
// shorter, so Qt aborts a stalled transfer itself before the wait gives up.
TOutcome Get(const QString& url)
{
    QNetworkAccessManager nam; // fresh each time: no cached connection or TLS session
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(10000);
    QNetworkReply* reply = nam.get(request);
    TOutcome out;
    // The handler only records the errors and never ignores them, so any TLS error still fails the
    // handshake. If the signal comes more than once, the last list is kept.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&out](const QList<QSslError>& e) { out.SslErrors = e; });
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // The spy exists only after get(), so a reply that had already finished would never signal
    // again. Checking isFinished first avoids waiting the full 15 s in that case.
    if (!reply->isFinished())
        finished.wait(15000);
    out.Error = reply->error();
    out.Body = reply->readAll();
    delete reply;
    return out;
}

QString CaFile()
{
    return QString::fromStdString(TFakeBackend::CaFile());
}

// Puts Qt's default TLS configuration and SSL_CERT_FILE back as they were, and starts the case
// without the test CA, whatever other cases of this process trusted before.
class TTlsStateGuard {
public:
    // Saves the default configuration and the variable, then clears the variable. It then takes
    // every certificate in the fake back end's CA file out of the default CA list. The default is
    // replaced only when at least one of them was actually there.
    TTlsStateGuard() : fSaved(QSslConfiguration::defaultConfiguration())
    {
        if (qEnvironmentVariableIsSet("SSL_CERT_FILE"))
            fSavedEnv = qgetenv("SSL_CERT_FILE");
        qunsetenv("SSL_CERT_FILE");
        QSslConfiguration config = fSaved;
        QList<QSslCertificate> cas = config.caCertificates();
        bool removed = false;
        for (const QSslCertificate& cert : QSslCertificate::fromPath(CaFile()))
            removed = cas.removeAll(cert) > 0 || removed;
        if (removed) {
            config.setCaCertificates(cas);
            QSslConfiguration::setDefaultConfiguration(config);
        }
    }
    ~TTlsStateGuard()
    {
        // Restoring the saved configuration drops every CA that the case added through TTlsTrust.
        QSslConfiguration::setDefaultConfiguration(fSaved);
        if (fSavedEnv)
            qputenv("SSL_CERT_FILE", *fSavedEnv);
        else
            qunsetenv("SSL_CERT_FILE");
    }

private:
    QSslConfiguration fSaved;
    // Empty when the variable was unset, so a variable that was set to an empty value is restored
    // as set, not removed.
    std::optional<QByteArray> fSavedEnv;
};

} // namespace

TEST(TlsTrust, BackEndWithUnknownCaIsRefusedUntilSslCertFileNamesIt)
{
    TTlsStateGuard guard;
    TFakeBackend backend;
    ASSERT_TRUE(backend.Start());
    backend.On("GET", "/ping", TFakeAnswer::Text("pong"));

    const TOutcome refused = Get(backend.Url("/ping"));
    EXPECT_EQ(refused.Error, QNetworkReply::SslHandshakeFailedError);
    bool unknownIssuer = false;
    // Any one of these three codes counts as an issuer the client does not trust.
    for (const QSslError& e : refused.SslErrors)
        unknownIssuer = unknownIssuer || e.error() == QSslError::UnableToGetLocalIssuerCertificate
                        || e.error() == QSslError::SelfSignedCertificateInChain || e.error() == QSslError::CertificateUntrusted;
    EXPECT_TRUE(unknownIssuer);
    // The handshake was refused, so no HTTP request reached the back end.
    EXPECT_EQ(backend.RequestCount(), 0u);

    // The guard cleared SSL_CERT_FILE, so there is nothing to read.
    EXPECT_EQ(TTlsTrust::ApplyEnvironment(), 0); // no SSL_CERT_FILE: nothing to add
    qputenv("SSL_CERT_FILE", CaFile().toLocal8Bit());
    // One certificate comes from the named file. A repeat call finds it already trusted and
    // returns 0.
    EXPECT_EQ(TTlsTrust::ApplyEnvironment(), 1);
    EXPECT_EQ(TTlsTrust::ApplyEnvironment(), 0); // a second call adds no duplicate

    // Get uses a new manager, so this request picks up the default configuration that now trusts
    // the test CA.
    const TOutcome trusted = Get(backend.Url("/ping"));
    EXPECT_EQ(trusted.Error, QNetworkReply::NoError);
    EXPECT_TRUE(trusted.SslErrors.isEmpty());
    EXPECT_EQ(trusted.Body, "pong");
    EXPECT_EQ(backend.RequestCount(), 1u);
}

TEST(TlsTrust, SystemCasStayTrustedBesideTheAddedOnes)
{
    TTlsStateGuard guard;
    // The system CAs are taken before AddCaFile; each of them must still be in the default list
    // afterwards.
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    ASSERT_EQ(TTlsTrust::AddCaFile(CaFile()), 1);
    const QList<QSslCertificate> cas = QSslConfiguration::defaultConfiguration().caCertificates();
    for (const QSslCertificate& cert : system)
        ASSERT_TRUE(cas.contains(cert)) << cert.subjectDisplayName().toStdString();
    // value(0) gives a null certificate if the file yields none, and contains then fails.
    EXPECT_TRUE(cas.contains(QSslCertificate::fromPath(CaFile()).value(0)));
}

TEST(TlsTrust, MissingOrCertificateLessFileChangesNothing)
{
    TTlsStateGuard guard;
    QTemporaryDir dir;
    const QString garbage = dir.filePath("garbage.pem");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file has certificate markers but no valid base64, so it exists yet yields no
        // certificate.
        f.write("-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n");
    }
    const QList<QSslCertificate> before = QSslConfiguration::defaultConfiguration().caCertificates();
    // Both the missing file and the unreadable one must add nothing and leave the default CA list
    // exactly as it was.
    for (const QString& path : {dir.filePath("missing.pem"), garbage}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(TTlsTrust::AddCaFile(path), 0);
        EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), before);
    }
}

TEST(TlsTrust, TheTlsLibrarysOwnBundleAddsNothingWhateverLinkNamesIt)
{
    TTlsStateGuard guard;
    // OpenSSL's default CA bundle path; the case is skipped when there is no file there.
    const QString bundle = QString::fromLocal8Bit(X509_get_default_cert_file());
    if (!QFileInfo::exists(bundle))
        GTEST_SKIP() << "no CA bundle at " << bundle.toStdString();
    QTemporaryDir dir;
    const QString link = dir.filePath("bundle.pem");
    // A symbolic link to the bundle checks that the same file is recognised when it is reached by
    // another path.
    ASSERT_TRUE(QFile::link(bundle, link));
    const QList<QSslCertificate> before = QSslConfiguration::defaultConfiguration().caCertificates();
    // The extra PEM text must also stay unchanged for both paths, not only the CA list.
    const QByteArray extraBefore = TTlsTrust::ExtraCaPem();
    for (const QString& path : {bundle, link}) {
        SCOPED_TRACE(path.toStdString());
        qputenv("SSL_CERT_FILE", path.toLocal8Bit());
        EXPECT_EQ(TTlsTrust::ApplyEnvironment(), 0);
        EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), before);
        EXPECT_EQ(TTlsTrust::ExtraCaPem(), extraBefore);
    }
    // A venue's own file next to it is still read.
    qputenv("SSL_CERT_FILE", CaFile().toLocal8Bit());
    // After both bundle paths, the fake CA file still adds one certificate, so only the bundle
    // itself is refused.
    EXPECT_EQ(TTlsTrust::ApplyEnvironment(), 1);
}
