#include "core/Logging.h"

#include "core/Clock.h"
#include "core/Utils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#if defined(Q_OS_LINUX)
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

qint64 CurrentThreadNumber()
{
#if defined(Q_OS_LINUX)
    return qint64(::syscall(SYS_gettid));
#else
    return qint64(reinterpret_cast<quintptr>(QThread::currentThreadId()));
#endif
}

// Names whose values are secrets: the two password headers, the bearer header and any API key.
const QString kSecretName =
    QStringLiteral("(?<![A-Za-z0-9_-])(pw|userpw|(?:proxy-)?authorization|[A-Za-z0-9_-]*api[-_]?key)");

} // namespace

QString LogTypeName(TLogType type)
{
    switch (type) {
    case TLogType::Debug: return QStringLiteral("DEBUG");
    case TLogType::Info: return QStringLiteral("INFO");
    case TLogType::Warning: return QStringLiteral("WARNING");
    case TLogType::Error: return QStringLiteral("ERROR");
    }
    return QString();
}

QString RedactSecrets(const QString& text)
{
    if (text.isEmpty())
        return text;
    static const QRegularExpression jsonString(
        QStringLiteral("(\"") + kSecretName + QStringLiteral("\"\\s*:\\s*\")(?:[^\"\\\\]|\\\\.)*(\")"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression jsonOther(
        QStringLiteral("(\"") + kSecretName + QStringLiteral("\"\\s*:\\s*)(?![\\s\"])[^,}\\]\\r\\n]+"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression quotedPair(
        QStringLiteral("(") + kSecretName +
            QStringLiteral("\\s*[:=]\\s*\")(?:[^\"\\\\]|\\\\.)*(\")"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression colonPair(
        QStringLiteral("(") + kSecretName + QStringLiteral("\\s*:[ \\t]*)(?![\\s\"])[^\\r\\n]+"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression equalsPair(
        QStringLiteral("(") + kSecretName + QStringLiteral("\\s*=\\s*)(?![\\s\"])[^&;,\\s\"]+"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bearer(QStringLiteral("(\\bBearer\\s+)[A-Za-z0-9._~+/=-]+"),
                                           QRegularExpression::CaseInsensitiveOption);

    // The capture groups: 1 the prefix, 2 the name, 3 (quoted forms) the closing quote.
    QString out = text;
    out.replace(jsonString, QStringLiteral("\\1***\\3"));
    out.replace(jsonOther, QStringLiteral("\\1***"));
    out.replace(quotedPair, QStringLiteral("\\1***\\3"));
    out.replace(bearer, QStringLiteral("\\1***"));
    out.replace(colonPair, QStringLiteral("\\1***"));
    out.replace(equalsPair, QStringLiteral("\\1***"));
    return out;
}

TLogWriter::TLogWriter() = default;

void TLogWriter::SetFolder(const QString& folder)
{
    std::lock_guard lock(fMutex);
    fFolder = folder;
}

QString TLogWriter::Folder() const
{
    std::lock_guard lock(fMutex);
    return FolderLocked();
}

QString TLogWriter::FolderLocked() const
{
    if (!fFolder.isEmpty())
        return fFolder;
    return Utils::GetSettingsPath();
}

void TLogWriter::SetProgramName(const QString& name)
{
    std::lock_guard lock(fMutex);
    fProgramName = name;
}

QString TLogWriter::ProgramName() const
{
    std::lock_guard lock(fMutex);
    return ProgramNameLocked();
}

QString TLogWriter::ProgramNameLocked() const
{
    if (!fProgramName.isEmpty())
        return fProgramName;
    if (QCoreApplication::instance()) {
        const QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        if (!base.isEmpty())
            return base;
    }
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Tillora") : name;
}

void TLogWriter::SetMaxFileSize(qint64 bytes)
{
    std::lock_guard lock(fMutex);
    fMaxFileSize = bytes > 0 ? bytes : DefaultMaxFileSizeKB * 1024;
}

void TLogWriter::SetMaxBackupFileCount(int count)
{
    std::lock_guard lock(fMutex);
    fMaxBackupFileCount = count > 0 ? count : 1;
}

QString TLogWriter::FileName(int fileNumber, const QString& tag) const
{
    std::lock_guard lock(fMutex);
    return QStringLiteral("%1.%2.%3.log")
        .arg(ProgramNameLocked())
        .arg(fileNumber, 2, 10, QLatin1Char('0'))
        .arg(tag);
}

QString TLogWriter::FilePathLocked(int fileNumber, const QString& tag) const
{
    const QString name = QStringLiteral("%1.%2.%3.log")
                             .arg(ProgramNameLocked())
                             .arg(fileNumber, 2, 10, QLatin1Char('0'))
                             .arg(tag);
    return QDir(FolderLocked()).filePath(name);
}

QString TLogWriter::FormatLine(const QDateTime& timeStamp, qint64 threadId, TLogType type,
                               const QString& message, const QString& tag)
{
    return QStringLiteral("%1 [TID %2][%3] %4 [%5]")
        .arg(timeStamp.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz")),
             QString::number(threadId).leftJustified(8, QLatin1Char(' ')),
             LogTypeName(type).leftJustified(10, QLatin1Char(' ')), message, tag);
}

void TLogWriter::Log(const QString& message, TLogType type, const QString& tag)
{
    // Tags become part of a file name: keep them to plain characters.
    QString safeTag = tag;
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    safeTag.replace(unsafe, QStringLiteral("_"));
    const QString line =
        FormatLine(TClock::Now(), CurrentThreadNumber(), type, RedactSecrets(message), safeTag);

    std::lock_guard lock(fMutex);
    const QString folder = FolderLocked();
    QDir().mkpath(folder);
    const QString path = FilePathLocked(0, safeTag);
    qint64 size = 0;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return;
        file.write(line.toUtf8());
        file.write("\n");
        file.flush();
        size = file.size();
    }
    if (size >= fMaxFileSize)
        RenewLocked(safeTag);
}

void TLogWriter::RenewLocked(const QString& tag)
{
    // The oldest file goes; the others move up one number; the full file becomes number 1.
    QFile::remove(FilePathLocked(fMaxBackupFileCount, tag));
    for (int i = fMaxBackupFileCount - 1; i >= 1; --i) {
        const QString from = FilePathLocked(i, tag);
        if (QFile::exists(from))
            QFile::rename(from, FilePathLocked(i + 1, tag));
    }
    QFile::rename(FilePathLocked(0, tag), FilePathLocked(1, tag));
}

TLogWriter& WriteToLog()
{
    static TLogWriter writer;
    return writer;
}
