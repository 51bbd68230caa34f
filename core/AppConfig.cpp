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

namespace {

// The built-in values. The key and the filler alphabet must match the back end's unscrambler; the pass
// phrase must match the one the settings files in the field were written with.
constexpr int DefaultGarbleKey = 31;
const char DefaultGarbleFiller[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
const char DefaultSettingsPassPhrase[] = "tavirno?";
const char DefaultTerminalUrlLive[] = "https://terminal-api-live.adyen.com/sync";
const char DefaultTerminalUrlTest[] = "https://terminal-api-test.adyen.com/sync";
constexpr int FillerLength = 64;

struct TValues
{
    int GarbleKey = DefaultGarbleKey;
    QString GarbleFiller = QString::fromLatin1(DefaultGarbleFiller);
    QString SettingsPassPhrase = QString::fromLatin1(DefaultSettingsPassPhrase);
    QString TerminalUrlLive = QString::fromLatin1(DefaultTerminalUrlLive);
    QString TerminalUrlTest = QString::fromLatin1(DefaultTerminalUrlTest);
};

bool IsHttpsUrl(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QMutex gMutex;
bool gLoaded = false;
TValues gValues;

// The environment wins over the file; an empty value counts as not given.
QString Lookup(QSettings* file, const char* envName, const QString& fileKey)
{
    const QString env = qEnvironmentVariable(envName);
    if (!env.isEmpty())
        return env;
    if (file && file->contains(fileKey)) {
        const QVariant v = file->value(fileKey);
        // QSettings splits an ini value on commas; the filler may hold them.
        if (v.typeId() == QMetaType::QStringList)
            return v.toStringList().join(u',');
        return v.toString();
    }
    return {};
}

TValues Load()
{
    TValues values;
    const QString path = TAppConfig::ConfigFilePath();
    std::unique_ptr<QSettings> file;
    if (QFileInfo::exists(path))
        file = std::make_unique<QSettings>(path, QSettings::IniFormat);

    const QString key = Lookup(file.get(), "TILLORA_GARBLE_KEY", QStringLiteral("Scrambler/Key"));
    if (!key.isEmpty()) {
        bool ok = false;
        const int k = key.trimmed().toInt(&ok, 0);
        if (ok && k >= 0)
            values.GarbleKey = k;
        else
            qWarning() << "Tillora configuration: scrambler key is no non-negative number; the default is used";
    }

    const QString filler = Lookup(file.get(), "TILLORA_GARBLE_FILLER", QStringLiteral("Scrambler/Filler"));
    if (!filler.isEmpty()) {
        if (filler.size() == FillerLength)
            values.GarbleFiller = filler;
        else
            qWarning() << "Tillora configuration: scrambler filler must hold 64 characters; the default is used";
    }

    const QString phrase =
        Lookup(file.get(), "TILLORA_SETTINGS_PASSPHRASE", QStringLiteral("Settings/PassPhrase"));
    if (!phrase.isEmpty())
        values.SettingsPassPhrase = phrase;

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
    return values;
}

const TValues& Values()
{
    // Callers copy out under the lock (see the accessors).
    if (!gLoaded) {
        gValues = Load();
        gLoaded = true;
    }
    return gValues;
}

} // namespace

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

QString TAppConfig::ConfigFilePath()
{
    return QDir(Utils::GetSettingsPath()).filePath(QStringLiteral("Tillora.conf"));
}

void TAppConfig::Reload()
{
    QMutexLocker lock(&gMutex);
    gLoaded = false;
}
