/*
 * Checks and installs program updates. It parses and compares dotted versions, verifies an Ed25519
 * signature through OpenSSL loaded at run time, and reads the version file out of a zip held in
 * memory. Install unpacks those same bytes into a ".staging" sibling of the program folder; every
 * entry's path and file type is checked before anything is written. It then confirms the
 * executable, carries the workstation's backend markers over and swaps the folders, by one
 * exchange where the system offers it and otherwise by two renames with a ".bak" kept until the
 * end. Renames and exchanges come in as functions; DefaultRename and DefaultExchange are the
 * ordinary ones.
 */
#include "shell/uUpdatePackage.h"

#include "core/Helpers.h"
#include "core/OpenSslApi.h"
#include "shell/ZipApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


#include <memory>
#include <stdexcept>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace UpdatePackage {

// Every part must be a non-negative integer: "3.4.17." gives [3, 4, 17], while "3..4" throws
// because its empty middle part does not convert.
QList<qint64> VersionParts(const QString& version)
{
    QList<qint64> parts;
    QStringList texts = version.trimmed().split(u'.');
    // "3.4.17." carries a final dot: its empty last part is no part.
    while (!texts.isEmpty() && texts.last().isEmpty())
        texts.removeLast();
    // An empty or all-dot text, such as "" or "...", has no parts at all.
    if (texts.isEmpty())
        throw std::runtime_error("'" + version.toStdString() + "' is not a valid version");
    for (const QString& t : texts) {
        bool ok = false;
        const qint64 n = t.trimmed().toLongLong(&ok);
        if (!ok || n < 0)
            throw std::runtime_error("'" + version.toStdString() + "' is not a valid version");
        parts.append(n);
    }
    return parts;
}

// Missing parts count as 0 and parts compare as numbers, so "3.4" equals "3.4.0" and "3.10" is
// newer than "3.9". An invalid version throws from VersionParts.
int CompareVersions(const QString& a, const QString& b)
{
    const QList<qint64> pa = VersionParts(a);
    const QList<qint64> pb = VersionParts(b);
    for (qsizetype i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        const qint64 x = i < pa.size() ? pa[i] : 0;
        const qint64 y = i < pb.size() ? pb[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Reads "name = value" lines; names ignore case and surrounding spaces, the value is everything
// after the first '=', trimmed (which also drops a '\r'), and lines without '=' are skipped.
// Missing names leave their fields empty.
TVersionFile ParseVersionFile(const QString& text)
{
    TVersionFile file;
    bool haveVersion = false, haveDate = false;
    for (const QString& line : text.split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        // The first line of a name counts, as a name list lookup finds it.
        if (name == u"version" && !haveVersion) {
            file.Version = value;
            haveVersion = true;
        } else if (name == u"release date" && !haveDate) {
            file.ReleaseDate = value;
            haveDate = true;
        }
    }
    return file;
}

// The key must be the 32 raw bytes of an Ed25519 public key. The signature is taken either as 64
// raw bytes or as base64 text that decodes to exactly 64 bytes; anything else fails.
bool VerifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey)
{
    if (publicKey.size() != 32)
        return false;
    QByteArray sig = signature;
    if (sig.size() != 64) {
        const auto decoded = QByteArray::fromBase64Encoding(signature.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() != 64)
            return false;
        sig = decoded.decoded;
    }
    // Without a loadable OpenSSL no signature verifies, so the result is false.
    const TOpenSslApi* ssl = TOpenSslApi::Load();
    if (!ssl)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(ssl->PkeyFree)> key(
        ssl->PkeyNewRawPublicKey(EVP_PKEY_ED25519, nullptr,
                                 reinterpret_cast<const unsigned char*>(publicKey.constData()), 32),
        ssl->PkeyFree);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(ssl->MdCtxFree)> ctx(ssl->MdCtxNew(), ssl->MdCtxFree);
    // Ed25519 is set up with a null digest and checked in one DigestVerify call over the whole
    // data.
    if (!ctx || ssl->DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a good signature; 0 is a mismatch and negative values are errors.
    return ssl->DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.constData()), std::size_t(sig.size()),
                            reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size()))
           == 1;
}

bool DefaultRename(const QString& from, const QString& to)
{
    return QDir().rename(from, to);
}

namespace {

// File-type bits of a Unix st_mode and the values for link, folder and regular file, as they sit
// in the high 16 bits of a zip entry's external attributes.
constexpr quint32 kUnixTypeMask = 0170000;
constexpr quint32 kUnixLink = 0120000;
constexpr quint32 kUnixDir = 0040000;
constexpr quint32 kUnixFile = 0100000;

// The entry's relative path, or an empty text with the reason when it must not be unpacked.
QString SafeEntryPath(const QString& name, QString& reason)
{
    if (name.isEmpty()) {
        reason = QStringLiteral("empty entry name");
        return {};
    }
    QString path = name;
    // Backslashes become slashes first, so "a\..\b" is caught as "a/../b".
    path.replace(u'\\', u'/');
    // A leading slash or a drive letter such as "C:" marks an absolute path.
    if (path.startsWith(u'/') || (path.size() >= 2 && path[1] == u':')) {
        reason = QStringLiteral("absolute path in archive: ") + name;
        return {};
    }
    // Skipping empty parts collapses "a//b" to "a" and "b".
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        // A ".." anywhere is refused, even where it would stay inside the tree.
        if (p == u"..") {
            reason = QStringLiteral("'..' in archive entry: ") + name;
            return {};
        }
    }
    QStringList kept;
    for (const QString& p : parts)
        if (p != u".")
            kept.append(p);
    if (kept.isEmpty()) {
        reason = QStringLiteral("empty entry name");
        return {};
    }
    // Example: "./bin//tool/" gives "bin/tool/"; the trailing slash is kept because Unpack reads
    // it as a folder.
    return kept.join(u'/') + (path.endsWith(u'/') ? QStringLiteral("/") : QString());
}

// The owner can always read and write. Any group or other read bit gives read to group and others,
// and any execute bit gives execute to all. Example: 0755 gives rw owner, read group/other,
// execute all; 0600 gives owner rw only.
QFile::Permissions PermissionsOf(quint32 mode)
{
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    if (mode & 0044)
        p |= QFile::ReadGroup | QFile::ReadOther;
    if (mode & 0111)
        p |= QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    return p;
}

struct TZipCloser
{
    void operator()(zip_t* z) const
    {
        if (z)
            TZipApi::Load()->Discard(z);   // only archives opened through the loaded library get here
    }
};

// Opens the archive from the bytes in memory (the ones whose signature was checked).
std::unique_ptr<zip_t, TZipCloser> OpenArchive(const QByteArray& archive, QString& error)
{
    const TZipApi* api = TZipApi::Load();
    if (!api) {
        error = TZipApi::LoadFailureText();
        return nullptr;
    }
    zip_error_t ze;
    api->ErrorInit(&ze);
    // The source reads the bytes in place and does not free them (last flag 0), so they must
    // outlive the archive; both callers close it before returning.
    zip_source_t* source = api->SourceBufferCreate(archive.constData(), zip_uint64_t(archive.size()), 0, &ze);
    // An opened archive keeps the source, so the source is freed here only when opening failed.
    // ZIP_CHECKCONS adds libzip's consistency checks.
    zip_t* zip = source ? api->OpenFromSource(source, ZIP_RDONLY | ZIP_CHECKCONS, &ze) : nullptr;
    if (!zip) {
        error = QString::fromUtf8(api->ErrorStrerror(&ze));
        if (source)
            api->SourceFree(source);
    }
    api->ErrorFini(&ze);
    return std::unique_ptr<zip_t, TZipCloser>(zip);
}

// Unpacks every entry of the archive into target (which exists and is empty).
bool Unpack(const QByteArray& archive, const QString& target, QString& error)
{
    std::unique_ptr<zip_t, TZipCloser> zip = OpenArchive(archive, error);
    if (!zip)
        return false;
    const TZipApi& api = *TZipApi::Load();
    const zip_int64_t count = api.GetNumEntries(zip.get(), 0);
    // Check every entry before anything is written.
    struct TEntry
    {
        zip_uint64_t Index;
        QString Path;
        bool Dir;
        quint32 Mode;
    };
    QList<TEntry> entries;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = api.GetName(zip.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        QString reason;
        const QString path = SafeEntryPath(name, reason);
        if (path.isEmpty()) {
            error = reason;
            return false;
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        quint32 mode = 0;
        // The high 16 bits carry a Unix mode only for entries made on Unix; for others mode stays
        // 0, which counts as a plain file or folder below.
        if (api.FileGetExternalAttributes(zip.get(), zip_uint64_t(i), 0, &opsys, &attributes) == 0
            && opsys == ZIP_OPSYS_UNIX)
            mode = attributes >> 16;
        const quint32 type = mode & kUnixTypeMask;
        if (type != 0 && type != kUnixFile && type != kUnixDir) {
            error = (type == kUnixLink ? QStringLiteral("link in archive: ") : QStringLiteral("special file in archive: ")) + name;
            return false;
        }
        // A folder is known either by the trailing slash or by its Unix type.
        const bool dir = path.endsWith(u'/') || type == kUnixDir;
        entries.append({zip_uint64_t(i), path, dir, mode});
    }

    const QDir root(target);
    for (const TEntry& e : entries) {
        // The path carries no '..' and no root, so joining it keeps the result under target.
        const QString out = root.filePath(e.Path);
        if (e.Dir) {
            if (!QDir().mkpath(out)) {
                error = QStringLiteral("cannot create folder ") + out;
                return false;
            }
            continue;
        }
        // Creates the file's parent folders, for archives whose folder entry is missing or comes
        // after the files in it.
        if (!QDir().mkpath(QFileInfo(out).absolutePath())) {
            error = QStringLiteral("cannot create folder for ") + out;
            return false;
        }
        // A file may not take the place of one already unpacked (a folder or a file of the same name).
        if (QFileInfo::exists(out)) {
            error = QStringLiteral("duplicate archive entry: ") + e.Path;
            return false;
        }
        std::unique_ptr<zip_file_t, decltype(api.Fclose)> in(api.FopenIndex(zip.get(), e.Index, 0), api.Fclose);
        if (!in) {
            error = QString::fromUtf8(api.Strerror(zip.get()));
            return false;
        }
        QFile file(out);
        // NewOnly also refuses an existing file, a second guard against two entries of one name.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            error = file.errorString() + QStringLiteral(": ") + out;
            return false;
        }
        char buffer[64 * 1024];
        for (;;) {
            // Copies in 64 KiB steps; a negative count is a read error, and 0 ends the entry.
            const zip_int64_t n = api.Fread(in.get(), buffer, sizeof buffer);
            if (n < 0) {
                error = QString::fromUtf8(api.FileStrerror(in.get()));
                return false;
            }
            if (n == 0)
                break;
            if (file.write(buffer, n) != n) {
                error = file.errorString() + QStringLiteral(": ") + out;
                return false;
            }
        }
        file.close();
        // Without a Unix mode the file keeps whatever permissions it was created with.
        if (e.Mode != 0)
            file.setPermissions(PermissionsOf(e.Mode));
    }
    return true;
}

// Makes the staged program's markers those of the installed one: each marker the installed program
// has is copied over, each it lacks is removed from the staged tree.
bool CarryBackendMarkers(const QString& installed, const QString& staged,
                         const std::function<void(const QString&)>& info, QString& error)
{
    // Example: the installed program has marker A but not B, and the archive brings B: B is
    // removed from the staged tree and A is copied in. A marker that is a folder is recreated
    // empty; its contents are not copied.
    for (const QString& name : Helpers::BackendMarkerFiles()) {
        const QFileInfo own(QDir(installed).filePath(name));
        const QString into = QDir(staged).filePath(name);
        const QFileInfo brought(into);
        if (brought.exists()) {
            const bool removed = brought.isDir() ? QDir(into).removeRecursively() : QFile::remove(into);
            if (!removed) {
                error = QStringLiteral("Cannot leave out the archive's ") + name;
                return false;
            }
            info(QStringLiteral("Left out the archive's ") + name);
        }
        if (!own.exists())
            continue;
        const bool kept = own.isDir() ? QDir().mkpath(into) : QFile::copy(own.absoluteFilePath(), into);
        if (!kept) {
            error = QStringLiteral("Cannot keep the workstation's ") + name;
            return false;
        }
        info(QStringLiteral("Kept the workstation's ") + name);
    }
    return true;
}

} // namespace

// Returns the version named in the archive's version file, or nullopt with the reason in error
// when that pointer is given.
std::optional<QString> ArchiveVersion(const QByteArray& archive, QString* error)
{
    QString why;
    std::unique_ptr<zip_t, TZipCloser> zip = OpenArchive(archive, why);
    if (!zip) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    const TZipApi& api = *TZipApi::Load();
    const zip_int64_t index = api.NameLocate(zip.get(), ArchiveVersionFileName, 0);
    zip_stat_t stat;
    // The entry must exist, have a known size and be at most 64 KiB before it is read whole.
    if (index < 0 || api.StatIndex(zip.get(), zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)
        || stat.size > 64 * 1024) {
        if (error)
            *error = QStringLiteral("the archive holds no ") + QLatin1String(ArchiveVersionFileName);
        return std::nullopt;
    }
    std::unique_ptr<zip_file_t, decltype(api.Fclose)> in(api.FopenIndex(zip.get(), zip_uint64_t(index), 0), api.Fclose);
    QByteArray text(qsizetype(stat.size), '\0');
    // A short read counts as a failure, just like a failed open.
    if (!in || api.Fread(in.get(), text.data(), stat.size) != zip_int64_t(stat.size)) {
        if (error)
            *error = QStringLiteral("cannot read ") + QLatin1String(ArchiveVersionFileName);
        return std::nullopt;
    }
    const QString version = ParseVersionFile(QString::fromUtf8(text)).Version;
    if (version.isEmpty()) {
        if (error)
            *error = QLatin1String(ArchiveVersionFileName) + QStringLiteral(" in the archive names no version");
        return std::nullopt;
    }
    return version;
}

// On Linux, renameat2 with RENAME_EXCHANGE swaps the two existing paths in one step; elsewhere, or
// without that flag, the answer is always Unsupported.
TExchangeResult DefaultExchange(const QString& a, const QString& b)
{
#if defined(Q_OS_LINUX) && defined(RENAME_EXCHANGE)
    if (::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                    RENAME_EXCHANGE)
        == 0)
        return TExchangeResult::Exchanged;
    // A file system (or kernel) without the exchange: the caller falls back to two renames.
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP || errno == EXDEV || errno == EPERM)
        return TExchangeResult::Unsupported;
    // Any other error is Failed, and Install then stops instead of trying two renames.
    return TExchangeResult::Failed;
#else
    Q_UNUSED(a);
    Q_UNUSED(b);
    return TExchangeResult::Unsupported;
#endif
}

bool Install(const QByteArray& archive, const QString& programFolder, const QString& executablePath,
             const TInstallLog& log, const TRenameFunc& rename, const TExchangeFunc& exchange)
{
    const auto info = [&](const QString& t) {
        if (log.Info)
            log.Info(t);
    };
    // Returns false, so each failure path can end with "return fail(...)".
    const auto fail = [&](const QString& t) {
        if (log.Error)
            log.Error(t);
        return false;
    };
    const QFileInfo program(programFolder);
    const QString folder = program.absoluteFilePath();
    const QString name = program.fileName();
    // Example: "/opt/app" gives "/opt/app.staging" and "/opt/app.bak", siblings in the same
    // parent.
    const QString staging = folder + QStringLiteral(".staging");
    const QString backup = folder + QStringLiteral(".bak");

    const auto cleanUp = [&] { QDir(staging).removeRecursively(); };
    cleanUp();   // what an earlier, broken-off run left

    // Unpacked straight from the verified bytes in memory: no file that another could change between
    // the check and the unpacking.
    info(QStringLiteral("Starting unzip download."));
    info(QStringLiteral("filename for extract: ") + staging);
    QString error;
    if (!QDir().mkpath(staging) || !Unpack(archive, staging, error)) {
        cleanUp();
        return fail(QStringLiteral("Unzip error: ") + (error.isEmpty() ? QStringLiteral("cannot create ") + staging : error));
    }
    info(QStringLiteral("Unzip OK."));
    info(QStringLiteral("Download deleted."));

    // The archive must hold a top folder named like the program folder: with executablePath
    // "bin/tillora" the file looked for is "/opt/app.staging/app/bin/tillora".
    const QString staged = QDir(staging).filePath(name);
    const QString stagedProgram = QDir(staged).filePath(executablePath);
    if (executablePath.isEmpty() || executablePath.startsWith(QStringLiteral("..")) || !QFileInfo(stagedProgram).isFile()) {
        cleanUp();
        return fail(QStringLiteral("Unzip error: the archive holds no ") + name + u'/' + executablePath
                    + QStringLiteral(". No update done."));
    }
    // An archive made without Unix modes would leave the program unable to start.
    QFile::setPermissions(stagedProgram, QFile::permissions(stagedProgram) | QFile::ExeOwner | QFile::ExeUser
                                             | QFile::ExeGroup | QFile::ExeOther);

    // The workstation's choice of back end lives beside the executable, so it goes into the new
    // program as it is now; a marker the archive brings does not choose for the workstation.
    if (!CarryBackendMarkers(QFileInfo(QDir(folder).filePath(executablePath)).absolutePath(),
                             QFileInfo(stagedProgram).absolutePath(), info, error)) {
        cleanUp();
        return fail(error + QStringLiteral(". No update done."));
    }

    // An earlier backup is removed first, so the backup name is free for the rename below.
    if (QFileInfo::exists(backup) && !QDir(backup).removeRecursively()) {
        cleanUp();
        return fail(QStringLiteral("Cannot remove old backup: ") + backup + QStringLiteral(". No update done."));
    }
    // The swap: one atomic exchange of the two folders, so a complete program is in place at every
    // instant; the old one then moves to the backup name and goes.
    const TExchangeResult swapped = exchange ? exchange(staged, folder) : TExchangeResult::Unsupported;
    if (swapped == TExchangeResult::Failed) {
        cleanUp();
        return fail(QStringLiteral("Cannot put the new program in place: ") + folder + QStringLiteral(". No update done."));
    }
    // After an exchange the staged path holds the old program, so that is what goes to the backup
    // name.
    if (swapped == TExchangeResult::Exchanged) {
        if (!rename(staged, backup))
            info(QStringLiteral("The previous program stays at: ") + staged);
    } else if (!rename(folder, backup)) {
        // Where the file system cannot exchange: the old folder aside, the new one in its place, the
        // old one back when that fails.
        cleanUp();
        return fail(QStringLiteral("Cannot move the installed program aside: ") + folder + QStringLiteral(". No update done."));
    } else if (!rename(staged, folder)) {
        // Whatever part of the new tree landed is moved away before the old one goes back.
        if (QFileInfo::exists(folder))
            QDir(folder).removeRecursively();
        const bool restored = rename(backup, folder);
        cleanUp();
        if (restored)
            info(QStringLiteral("Restored: ") + folder);
        else
            fail(QStringLiteral("Restoring failed; the previous program is at: ") + backup);
        // Even after a successful restore, Install reports failure because the new program is not
        // in place.
        return fail(QStringLiteral("Cannot put the new program in place: ") + folder + QStringLiteral(". No update done."));
    }
    // Removes what is left of staging once the new program is at the program folder's path.
    QDir(staging).removeRecursively();

    info(QStringLiteral("Deleting: ") + backup);
    // Install reports success whatever removing the backup gives.
    if (QFileInfo(backup).isDir()) {
        QDir(backup).removeRecursively();
        info(QStringLiteral("Deleted: ") + backup);
    } else {
        info(QStringLiteral("Not found for deletion: ") + backup);
    }
    return true;
}

} // namespace UpdatePackage
