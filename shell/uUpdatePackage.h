#pragma once
// The parts of a self-update that need no network: comparing version texts, reading the version file,
// checking the archive's signature, and installing a downloaded archive in place of the program folder
// with the old folder restored on any failure.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace UpdatePackage {

// Splits "3.4.17." into {3, 4, 17}; throws std::runtime_error naming the text when a part is no number.
QList<qint64> VersionParts(const QString& version);
// Compares part by part as numbers (3.10.1 is newer than 3.9.20); missing parts count as 0.
// Negative, 0 or positive like strcmp. Throws as VersionParts.
int CompareVersions(const QString& a, const QString& b);

// "version" and "release date" of the version file: one "name=value" per line, names without regard
// to case, both sides trimmed; other lines ignored. Absent names give empty texts.
struct TVersionFile
{
    QString Version;
    QString ReleaseDate;
};
TVersionFile ParseVersionFile(const QString& text);

// Whether signature (64 raw bytes, or their base64 text) is a valid Ed25519 signature of data under the
// 32-byte public key.
bool VerifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);

// How the installation reports; lines in English as the rest of the update log.
struct TInstallLog
{
    std::function<void(const QString&)> Info;
    std::function<void(const QString&)> Error;
};

// Renames from into to; false when it could not. Tests replace it to make a step fail.
using TRenameFunc = std::function<bool(const QString& from, const QString& to)>;
bool DefaultRename(const QString& from, const QString& to);

// Installs the archive bytes in place of programFolder:
// 1. writes them beside the folder and unpacks them into a fresh staging folder beside it, refusing
//    entries whose path is absolute or has a ".." part, and links;
// 2. requires the staged tree to hold a folder named as programFolder, with the file executablePath
//    (relative to that folder) in it, and makes that file executable;
// 3. renames programFolder to "<programFolder>.bak" (an older one removed first) and the staged folder
//    into its place; when that fails, the backup is renamed back;
// 4. removes the backup, the staging folder and the archive file.
// True when the new program is in place. On false the old program is in place, as it was.
bool Install(const QByteArray& archive, const QString& programFolder, const QString& executablePath,
             const TInstallLog& log, const TRenameFunc& rename = DefaultRename);

} // namespace UpdatePackage
