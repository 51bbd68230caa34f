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

// Exchanges two folders in one atomic step (renameat2 with RENAME_EXCHANGE on Linux).
enum class TExchangeResult { Exchanged, Unsupported, Failed };
using TExchangeFunc = std::function<TExchangeResult(const QString& a, const QString& b)>;
TExchangeResult DefaultExchange(const QString& a, const QString& b);

// The file at the archive's root that names the version the archive installs ("version=3.4.18", as
// the version file on the server). The signature covers it, so it is the version that counts.
inline constexpr const char* ArchiveVersionFileName = "updater.txt";
// The version the archive names; empty, with the reason, when it names none or is no archive.
std::optional<QString> ArchiveVersion(const QByteArray& archive, QString* error = nullptr);

// Installs the archive bytes in place of programFolder:
// 1. unpacks them, from memory, into a fresh staging folder beside it, refusing entries whose path is
//    absolute or has a ".." part, and links;
// 2. requires the staged tree to hold a folder named as programFolder, with the file executablePath
//    (relative to that folder) in it, and makes that file executable;
//    the workstation's back-end markers (Helpers::BackendMarkerFiles) beside the installed executable
//    are copied beside the staged one, and any the archive brings that the workstation lacks are
//    left out: the workstation keeps the back end it was pointed at;
// 3. exchanges the staged folder and programFolder in one step, then renames the old program to
//    "<programFolder>.bak" (an older one removed first). Where the file system cannot exchange, it
//    renames programFolder to the backup and the staged folder into its place, the backup back when
//    that fails;
// 4. removes the backup and the staging folder.
// True when the new program is in place. On false the old program is in place, as it was.
bool Install(const QByteArray& archive, const QString& programFolder, const QString& executablePath,
             const TInstallLog& log, const TRenameFunc& rename = DefaultRename,
             const TExchangeFunc& exchange = DefaultExchange);

} // namespace UpdatePackage
