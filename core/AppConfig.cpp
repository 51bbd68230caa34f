/*
 * Loads the program's configuration once, on first use, and hands it out through static accessors.
 * Load builds a TValues from the built-in defaults, overlaying each value found in the environment
 * or the optional ini file; the [Login], [Update] and [About] keys fall back further to the
 * compiled-in default file. A value that fails its check logs a warning and keeps the default.
 * Values caches the result in gValues, marked by gLoaded. Each accessor locks gMutex, loads if
 * needed and returns a copy. Reload clears the flag, so the next accessor reads everything again.
 */
#include "core/AppConfig.h"

#include "core/Utils.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStringList>
#include <QUrl>
#include <QtDebug>

#include <memory>

// The core library is static: its resource file must be registered by hand.
static void InitConfigResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this wrapper sits outside the
    // anonymous one.
    Q_INIT_RESOURCE(config);
}

namespace {

// The built-in values. The key and the filler alphabet must match the back end's unscrambler; the pass
// phrase must match the one the settings files in the field were written with.
constexpr int DefaultGarbleKey = 31;
// 26 + 26 + 10 + 2 characters, the exact length FillerLength demands of a configured filler.
const char DefaultGarbleFiller[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
const char DefaultSettingsPassPhrase[] = "tavirno?";
const char DefaultTerminalUrlLive[] = "https://terminal-api-live.adyen.com/sync";
const char DefaultTerminalUrlTest[] = "https://terminal-api-test.adyen.com/sync";
// A placeholder: each installation names its own barcode-scan service.
const char DefaultBarcodeServiceUrl[] = "https://scan.zelkora.nl/api";
constexpr int FillerLength = 64;
const char DefaultProductionHost[] = "tillora.zelkora.nl";
const char DefaultBetaHost[] = "tillora-beta.zelkora.nl";
const char DefaultReleaseCandidateHost[] = "tillora-rc.zelkora.nl";
const char DefaultDnsServer[] = "8.8.8.8";

// Every member starts at its built-in value, or empty where there is none; Load overwrites only
// what a source gives and what passes its check.
struct TValues
{
    int GarbleKey = DefaultGarbleKey;
    QString GarbleFiller = QString::fromLatin1(DefaultGarbleFiller);
    QString SettingsPassPhrase = QString::fromLatin1(DefaultSettingsPassPhrase);
    QString ProductionHost = QString::fromLatin1(DefaultProductionHost);
    QString BetaHost = QString::fromLatin1(DefaultBetaHost);
    QString ReleaseCandidateHost = QString::fromLatin1(DefaultReleaseCandidateHost);
    QString DnsServer = QString::fromLatin1(DefaultDnsServer);
    QString MembersMemberName;
    QString TerminalUrlLive = QString::fromLatin1(DefaultTerminalUrlLive);
    QString TerminalUrlTest = QString::fromLatin1(DefaultTerminalUrlTest);
    QString BarcodeServiceUrl = QString::fromLatin1(DefaultBarcodeServiceUrl);
    QString SuperUserPassword;
    QString UpdateBaseUrl;
    QByteArray UpdatePublicKey;
    QString ReleaseNotesUrl;
    QString RemoteSupportUrl;
    QString HelpUrl;
};

// StrictMode rejects malformed text, and the host test rejects a URL with no authority. An http
// address, or an https one with an empty host, gives false.
bool IsHttpsUrl(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Guards gLoaded and gValues; every accessor and Reload take it.
QMutex gMutex;
bool gLoaded = false;
TValues gValues;

// A null file (no Tillora.conf) or a missing key gives an empty string, which every caller treats
// as "not given".
QString FileValue(QSettings* file, const QString& fileKey)
{
    if (file && file->contains(fileKey)) {
        const QVariant v = file->value(fileKey);
        // QSettings splits an ini value on commas; the filler may hold them.
        if (v.typeId() == QMetaType::QStringList)
            return v.toStringList().join(u',');
        return v.toString();
    }
    return {};
}

// The environment wins over the file; an empty value counts as not given.
QString Lookup(QSettings* file, const char* envName, const QString& fileKey)
{
    const QString env = qEnvironmentVariable(envName);
    if (!env.isEmpty())
        return env;
    return FileValue(file, fileKey);
}

// As Lookup, then the program's default configuration file.
QString LookupWithDefault(QSettings* file, QSettings* defaults, const char* envName, const QString& fileKey)
{
    const QString value = Lookup(file, envName, fileKey);
    return value.isEmpty() ? FileValue(defaults, fileKey) : value;
}

TValues Load()
{
    TValues values;
    // The file is only opened when it exists; otherwise file stays null, which FileValue handles.
    const QString path = TAppConfig::ConfigFilePath();
    std::unique_ptr<QSettings> file;
    if (QFileInfo::exists(path))
        file = std::make_unique<QSettings>(path, QSettings::IniFormat);

    const QString key = Lookup(file.get(), "TILLORA_GARBLE_KEY", QStringLiteral("Scrambler/Key"));
    if (!key.isEmpty()) {
        bool ok = false;
        // Base 0 lets toInt accept "0x10" as 16 as well as plain decimal. A negative number or
        // non-number keeps the default.
        const int k = key.trimmed().toInt(&ok, 0);
        if (ok && k >= 0)
            values.GarbleKey = k;
        else
            qWarning() << "Tillora configuration: scrambler key is no non-negative number; the default is used";
    }

    const QString filler = Lookup(file.get(), "TILLORA_GARBLE_FILLER", QStringLiteral("Scrambler/Filler"));
    if (!filler.isEmpty()) {
        // The length must be exactly 64: a 63-character filler is refused whole, not padded.
        if (filler.size() == FillerLength)
            values.GarbleFiller = filler;
        else
            qWarning() << "Tillora configuration: scrambler filler must hold 64 characters; the default is used";
    }

    const QString phrase =
        Lookup(file.get(), "TILLORA_SETTINGS_PASSPHRASE", QStringLiteral("Settings/PassPhrase"));
    // The pass phrase is taken as given, without trimming, so surrounding spaces belong to it.
    if (!phrase.isEmpty())
        values.SettingsPassPhrase = phrase;

    // Trims the value and overwrites the default only when something is left; a blank value keeps
    // the default.
    const auto host = [&](const char* env, const char* key, QString& into) {
        const QString value = Lookup(file.get(), env, QString::fromLatin1(key)).trimmed();
        if (!value.isEmpty())
            into = value;
    };
    host("TILLORA_PRODUCTION_HOST", "Server/Production", values.ProductionHost);
    host("TILLORA_BETA_HOST", "Server/Beta", values.BetaHost);
    host("TILLORA_RC_HOST", "Server/ReleaseCandidate", values.ReleaseCandidateHost);
    host("TILLORA_DNS_SERVER", "Server/DnsServer", values.DnsServer);
    // Since an empty value counts as not given, "-" is the only way to ask for an empty DNS
    // server.
    if (values.DnsServer == u"-")
        values.DnsServer.clear();
    host("TILLORA_MEMBERS_MEMBER_NAME", "Server/MembersMemberName", values.MembersMemberName);
    // The check runs on the untrimmed text, because IsHttpsUrl trims itself; the stored value is
    // the trimmed one.
    const auto terminalUrl = [&](const char* env, const char* key, QString& into) {
        const QString url = Lookup(file.get(), env, QString::fromLatin1(key));
        if (url.isEmpty())
            return;
        if (IsHttpsUrl(url))
            into = url.trimmed();
        else
            qWarning() << "Tillora configuration:" << key << "is no https address; the default is used";
    };
    terminalUrl("TILLORA_TERMINAL_URL_LIVE", "Terminal/UrlLive", values.TerminalUrlLive);
    terminalUrl("TILLORA_TERMINAL_URL_TEST", "Terminal/UrlTest", values.TerminalUrlTest);
    const QString scanUrl =
        Lookup(file.get(), "TILLORA_BARCODE_SERVICE_URL", QStringLiteral("Scanning/BarcodeServiceUrl")).trimmed();
    if (!scanUrl.isEmpty()) {
        // Trailing slashes are dropped only for the check, so ".../api/" passes. The stored
        // address keeps them.
        QString path = QUrl(scanUrl).path();
        while (path.endsWith(u'/'))
            path.chop(1);
        if (IsHttpsUrl(scanUrl) && path.endsWith(QLatin1String("/api")))
            values.BarcodeServiceUrl = scanUrl;
        else
            qWarning() << "Tillora configuration: Scanning/BarcodeServiceUrl is no https address ending in /api; the default is used";
    }

    // Must run before the ":/config" path below is opened, or QSettings finds no such resource and
    // every default reads empty.
    InitConfigResources();
    QSettings defaults(QStringLiteral(":/config/Tillora.default.conf"), QSettings::IniFormat);
    // Order: environment, Tillora.conf, then the default file. The result is trimmed.
    const auto withDefault = [&](const char* env, const char* key) {
        return LookupWithDefault(file.get(), &defaults, env, QString::fromLatin1(key)).trimmed();
    };
    values.SuperUserPassword = withDefault("TILLORA_SUPERUSER_PASSWORD", "Login/SuperUserPassword");
    values.UpdateBaseUrl = withDefault("TILLORA_UPDATE_URL", "Update/BaseUrl");
    // Ensures one trailing slash, so a base ending in "x" becomes "x/" and file names can be
    // appended directly.
    if (!values.UpdateBaseUrl.isEmpty() && !values.UpdateBaseUrl.endsWith(u'/'))
        values.UpdateBaseUrl += u'/';
    const QByteArray key64 = withDefault("TILLORA_UPDATE_PUBLIC_KEY", "Update/PublicKey").toLatin1();
    // Any non-base64 character aborts the decoding. 32 bytes take 44 base64 characters with
    // padding. An empty key64 decodes to nothing and fails silently: no key, no warning.
    const auto decoded = QByteArray::fromBase64Encoding(key64, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && decoded.decoded.size() == 32)
        values.UpdatePublicKey = decoded.decoded;
    else if (!key64.isEmpty())
        qWarning() << "Tillora configuration: the update public key is no base64 text of 32 bytes; no update is installed";
    values.ReleaseNotesUrl = withDefault("TILLORA_RELEASE_NOTES_URL", "About/ReleaseNotesUrl");
    values.HelpUrl = withDefault("TILLORA_HELP_URL", "About/HelpUrl");
    // Trailing slashes are removed so the join below gives a single slash.
    QString supportHost = withDefault("TILLORA_REMOTE_SUPPORT_HOST", "About/RemoteSupportHost");
    while (supportHost.endsWith(u'/'))
        supportHost.chop(1);
    const QString package = withDefault("TILLORA_REMOTE_SUPPORT_PACKAGE", "About/RemoteSupportPackage");
    // Needs both host and package. The package is percent-encoded, so a space or slash in it
    // becomes %20 or %2F and cannot change the path.
    if (!supportHost.isEmpty() && !package.isEmpty())
        values.RemoteSupportUrl = supportHost + QStringLiteral("/sos/packages/download/")
                                  + QString::fromLatin1(QUrl::toPercentEncoding(package));
    return values;
}

// Precondition: the caller holds gMutex. The reference is only valid while it is held, which is
// why each accessor copies before returning.
const TValues& Values()
{
    // Callers copy out under the lock (see the accessors).
    if (!gLoaded) {
        // Load runs under the lock, so threads arriving together on first use load only once.
        gValues = Load();
        gLoaded = true;
    }
    return gValues;
}

} // namespace

// Every accessor follows this shape: lock, load on first use, return a copy made before the lock
// is released.
int TAppConfig::GarbleKey()
{
    QMutexLocker lock(&gMutex);
    return Values().GarbleKey;
}

QString TAppConfig::GarbleFiller()
{
    QMutexLocker lock(&gMutex);
    return Values().GarbleFiller;
}

QString TAppConfig::SettingsPassPhrase()
{
    QMutexLocker lock(&gMutex);
    return Values().SettingsPassPhrase;
}

QString TAppConfig::ProductionHost()
{
    QMutexLocker lock(&gMutex);
    return Values().ProductionHost;
}

QString TAppConfig::BetaHost()
{
    QMutexLocker lock(&gMutex);
    return Values().BetaHost;
}

QString TAppConfig::ReleaseCandidateHost()
{
    QMutexLocker lock(&gMutex);
    return Values().ReleaseCandidateHost;
}

QString TAppConfig::DnsServer()
{
    QMutexLocker lock(&gMutex);
    return Values().DnsServer;
}

QString TAppConfig::MembersMemberName()
{
    QMutexLocker lock(&gMutex);
    return Values().MembersMemberName;
}

QString TAppConfig::TerminalUrlLive()
{
    QMutexLocker lock(&gMutex);
    return Values().TerminalUrlLive;
}

QString TAppConfig::TerminalUrlTest()
{
    QMutexLocker lock(&gMutex);
    return Values().TerminalUrlTest;
}

QString TAppConfig::BarcodeServiceUrl()
{
    QMutexLocker lock(&gMutex);
    return Values().BarcodeServiceUrl;
}

QString TAppConfig::SuperUserPassword()
{
    QMutexLocker lock(&gMutex);
    return Values().SuperUserPassword;
}

QString TAppConfig::UpdateBaseUrl()
{
    QMutexLocker lock(&gMutex);
    return Values().UpdateBaseUrl;
}

QByteArray TAppConfig::UpdatePublicKey()
{
    QMutexLocker lock(&gMutex);
    return Values().UpdatePublicKey;
}

QString TAppConfig::ReleaseNotesUrl()
{
    QMutexLocker lock(&gMutex);
    return Values().ReleaseNotesUrl;
}

QString TAppConfig::RemoteSupportUrl()
{
    QMutexLocker lock(&gMutex);
    return Values().RemoteSupportUrl;
}

QString TAppConfig::HelpUrl()
{
    QMutexLocker lock(&gMutex);
    return Values().HelpUrl;
}

// Takes no lock and reads no cached value, so Load can call it while holding gMutex.
QString TAppConfig::ConfigFilePath()
{
    return QDir(Utils::GetSettingsPath()).filePath(QStringLiteral("Tillora.conf"));
}

// Only clears the flag; the old values stay in gValues until the next accessor replaces them by
// calling Load.
void TAppConfig::Reload()
{
    QMutexLocker lock(&gMutex);
    gLoaded = false;
}
