/*
 * Provides the program's local helpers. Build version and comment texts sit in mutex-guarded
 * globals that start-up sets, and are parsed into three numbers for the build strings. The
 * settings folder is resolved from an environment variable, the standard data location or the home
 * folder. A pass-phrase cipher runs AES-256 through the loaded TLS library and wraps the result in
 * base64, and a scrambler XORs text with the configured key between random filler. Each
 * encrypt/decrypt pair undoes the other given the same pass phrase, or key and filler count.
 */
#include "core/Utils.h"

#include "core/AppConfig.h"
#include "core/OpenSslApi.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringList>
#include <QUuid>
#include <QtDebug>


#include <memory>
#include <optional>

// ---- Build information ----

namespace {
QMutex gBundleMutex;
// Separates "never set" from "set to empty": once SetInfo has run, even an empty version replaces
// applicationVersion().
bool gBundleSet = false;
QString gBundleVersion;
QString gBundleComments;
} // namespace

void osxNSBundle::SetInfo(const QString& bundleVersion, const QString& comments)
{
    QMutexLocker lock(&gBundleMutex);
    gBundleSet = true;
    gBundleVersion = bundleVersion;
    gBundleComments = comments;
}

QString osxNSBundle::BundleVersionStr()
{
    QMutexLocker lock(&gBundleMutex);
    if (gBundleSet)
        return gBundleVersion;
    return QCoreApplication::applicationVersion();
}

QString osxNSBundle::CommentsStr()
{
    QMutexLocker lock(&gBundleMutex);
    return gBundleComments;
}

void osxNSBundle::BundleVersion(int& major, int& minor, int& release)
{
    major = minor = release = 0;
    const QStringList parts = BundleVersionStr().split(u'.');
    if (parts.size() <= 2)
        return;
    bool ok1 = false, ok2 = false, ok3 = false;
    const int a = parts[0].trimmed().toInt(&ok1);
    const int b = parts[1].trimmed().toInt(&ok2);
    const int c = parts[2].trimmed().toInt(&ok3);
    // A malformed version shows as 0.0.0 rather than stopping the caption, the login form or a report.
    if (!(ok1 && ok2 && ok3))
        return;
    // Assigned only after all three parsed, so a partly valid version never leaves e.g. 3.4.0.
    major = a;
    minor = b;
    release = c;
}

namespace Utils {

QString GetBuildNumberAsString()
{
    int major, minor, release;
    osxNSBundle::BundleVersion(major, minor, release);
    return QStringLiteral("%1.%2.%3.").arg(major).arg(minor).arg(release);
}

QString GetBuildInfoAsString()
{
    int major, minor, release;
    osxNSBundle::BundleVersion(major, minor, release);
    return QStringLiteral("%1.%2.%3 (%4)").arg(major).arg(minor).arg(release).arg(osxNSBundle::CommentsStr());
}

// ---- Settings folder ----

QString GetSettingsPath()
{
    QString path = qEnvironmentVariable("TILLORA_SETTINGS_DIR");
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (path.isEmpty())
        path = QDir::home().filePath(QStringLiteral("Zelkora"));
    // absolutePath resolves a relative variable against the current folder, and cleanPath drops a
    // trailing separator and "." or ".." parts.
    path = QDir::cleanPath(QDir(path).absolutePath());
    // A failed mkpath is only logged; the path is still returned and later file access there fails
    // on its own.
    if (!QDir().mkpath(path))
        qWarning() << "Cannot create the settings folder" << path;
    return path;
}

// ---- Settings cipher ----

namespace {

QByteArray DeriveKey(const QString& passPhrase)
{
    // SHA-256 yields exactly the 32 bytes AES-256 needs, so any pass phrase, the empty one
    // included, gives a usable key.
    return QCryptographicHash::hash(passPhrase.toUtf8(), QCryptographicHash::Sha256);  // 32 bytes
}

// Runs the whole input through AES-256-ECB; empty optional when the library refuses (bad padding) or
// cannot be loaded.
std::optional<QByteArray> RunAes(const QByteArray& input, const QString& passPhrase, bool encrypt)
{
    const TOpenSslApi* ssl = TOpenSslApi::Load();
    if (!ssl)
        return std::nullopt;
    const QByteArray key = DeriveKey(passPhrase);
    // Owned with the library's own free function, so each early return below releases the context.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(ssl->CipherCtxFree)> ctx(ssl->CipherCtxNew(), ssl->CipherCtxFree);
    if (!ctx)
        return std::nullopt;
    if (ssl->CipherInitEx(ctx.get(), ssl->Aes256Ecb(), nullptr,
                          reinterpret_cast<const unsigned char*>(key.constData()), nullptr, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Room for one extra block because padding can grow the output: 5 input bytes encrypt to 16,
    // and 16 bytes to 32.
    QByteArray out(input.size() + EVP_MAX_BLOCK_LENGTH, '\0');
    int written = 0;
    if (ssl->CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                          reinterpret_cast<const unsigned char*>(input.constData()), int(input.size())) != 1)
        return std::nullopt;
    int tail = 0;
    if (ssl->CipherFinalEx(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &tail) != 1)
        return std::nullopt;
    // Shrinks to what update and final actually wrote; on decryption this removes the padding
    // bytes.
    out.resize(written + tail);
    return out;
}

} // namespace

QString StrEncryptV3(const QString& plainText, const QString& passPhrase)
{
    // An empty text skips the cipher, and StrDecryptV3 treats empty input as a valid empty result,
    // so empty round-trips as empty.
    if (plainText.isEmpty())
        return {};
    const auto cipher = RunAes(plainText.toUtf8(), passPhrase, true);
    return cipher ? QString::fromLatin1(cipher->toBase64()) : QString();
}

QString StrDecryptV3(const QString& cipherText, const QString& passPhrase, bool* ok)
{
    // Cleared first, so every early return reports failure; only the empty-input case and a full
    // decode set it true.
    if (ok)
        *ok = false;
    const QString trimmed = cipherText.trimmed();
    if (trimmed.isEmpty()) {
        if (ok)
            *ok = true;
        return {};
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Strict base64, then non-empty and a whole number of 16-byte AES blocks; 24 decoded bytes,
    // for example, are refused before the cipher runs.
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % 16 != 0)
        return {};
    const auto plain = RunAes(decoded.decoded, passPhrase, false);
    if (!plain)
        return {};
    // Decodes the whole buffer in one call; any invalid UTF-8 sequence sets hasError.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*plain);
    if (utf8.hasError())
        return {};  // a wrong pass phrase that happened to leave valid padding
    if (ok)
        *ok = true;
    return text;
}

// ---- Password scrambler ----

QString GenerateString(int count)
{
    if (count <= 0)
        return {};
    const QString alphabet = TAppConfig::GarbleFiller();
    QString out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out += alphabet.at(QRandomGenerator::global()->bounded(int(alphabet.size())));
    return out;
}

QString EncryptXORStr(const QString& text, int key)
{
    // Only the key's low 16 bits count. XOR with the same key twice restores each unit: 'A' (0x41)
    // with key 0x0F becomes 0x4E and then 0x41 again, so this function also decrypts.
    const char16_t k = char16_t(key & 0xFFFF);
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = QChar(char16_t(text[i].unicode() ^ k));
    return out;
}

QString GarbleString(const QString& text, int count)
{
    const QString mixed = EncryptXORStr(text, TAppConfig::GarbleKey());
    // Head and tail are drawn separately, so the two fillers generally differ.
    const QString head = GenerateString(count);
    const QString tail = GenerateString(count);
    return head + mixed + tail;
}

QString UnGarbleString(const QString& garbled, int count)
{
    // A negative count acts as 0. With count 3 on a 10-character text, mid(3, 4) keeps the middle
    // 4 characters before the XOR.
    const int n = qMax(0, count);
    if (garbled.size() < 2 * n)
        return {};
    return EncryptXORStr(garbled.mid(n, garbled.size() - 2 * n), TAppConfig::GarbleKey());
}

QString GenerateGUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

} // namespace Utils
