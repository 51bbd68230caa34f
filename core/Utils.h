#pragma once
// Small local services that do not talk to the back end: the build's version texts, the settings folder,
// the cipher that protects the stored member password, the login-password scrambler and GUID texts.
// Plain functions, safe to call from any thread.
#include <QString>

// The build's version and comment. There is no application bundle here: program start-up hands them in
// with SetInfo (from build constants); until then the version is QCoreApplication's applicationVersion().
class osxNSBundle
{
public:
    osxNSBundle() = delete;

    static void SetInfo(const QString& bundleVersion, const QString& comments);
    static QString BundleVersionStr();   // dotted numbers, e.g. "3.4.17"
    static QString CommentsStr();
    // The first three dotted parts; all 0 when there are fewer than three or one of them is no number.
    static void BundleVersion(int& major, int& minor, int& release);
};

namespace Utils {

QString GetBuildNumberAsString();   // "3.4.17." (the final dot belongs to it)
QString GetBuildInfoAsString();     // "3.4.17 (beta)"

// The folder of every local file of the program, created when missing, without a trailing separator.
// TILLORA_SETTINGS_DIR names another folder (tests, scripts); else the per-user application data folder.
QString GetSettingsPath();

// AES-256 (ECB, PKCS#7 padding) with a key derived from the pass phrase; the plain text travels as UTF-8
// and the cipher text as base64. An empty text stays empty.
QString StrEncryptV3(const QString& plainText, const QString& passPhrase);
// Empty, with *ok false, when the text is no cipher text of this pass phrase.
QString StrDecryptV3(const QString& cipherText, const QString& passPhrase, bool* ok = nullptr);

QString GenerateString(int count);                    // `count` random characters of the filler alphabet
QString EncryptXORStr(const QString& text, int key);  // every UTF-16 unit XOR the key's low 16 bits
// filler(count) + the text XOR the scrambling key + filler(count); the back end undoes it.
QString GarbleString(const QString& text, int count);
// The back end's side: drop `count` characters at each end and XOR the rest with the scrambling key.
// Empty when the text is shorter than the two fillers.
QString UnGarbleString(const QString& garbled, int count);

QString GenerateGUIDString();   // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case

} // namespace Utils
