#pragma once
// Extra certificate authorities for TLS. Besides the system's CAs the program trusts those in the
// file named by SSL_CERT_FILE (Qt does not read that variable itself): a venue's LAN server with
// its own CA, the demo back end and the tests rely on it. Verification itself is never relaxed.

#include <QByteArray>
#include <QString>

class TTlsTrust {
public:
    // Adds the PEM certificates in `path` to the CAs of Qt's default TLS configuration, keeping the
    // system CAs. Returns how many certificates were newly added; 0 when the file is missing,
    // unreadable or holds no certificate (the configuration is then left as it was).
    // Affects connections opened afterwards; call it on the main thread before the first request.
    static int AddCaFile(const QString& path);

    // AddCaFile on the file named by SSL_CERT_FILE, when that variable is set and names another file
    // than the TLS library's own CA bundle (whose CAs are the system's; 0 then).
    static int ApplyEnvironment();
    // ApplyEnvironment, once per run, on the way to the first secure exchange: reading a CA bundle
    // costs far more than showing the first window, which needs none of it.
    static void EnsureEnvironmentApplied();

    // The certificates added so far, as PEM, for transports that do not read Qt's configuration.
    static QByteArray ExtraCaPem();
};
