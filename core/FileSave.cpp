#include "core/FileSave.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace Utils {

namespace {

bool WriteWhole(const QString& fileName, const QByteArray& data, QString* error, bool ownerOnly)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("de map %1 kan niet worden gemaakt").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The new file takes the old one's place by a rename, so the mode set on it here is the one that
    // counts (it is still empty when it is set). A folder that knows no modes (a network share) still
    // gets the file: losing it would be worse.
    if (ownerOnly)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Flushed before the commit: a write that fails only when the buffer is flushed (a full disk) must
    // not replace the old file with a cut-off one, which commit() alone does not catch.
    const bool written = file.write(data) == data.size() && file.flush() && file.commit();
    if (!written && error)
        *error = file.errorString();
    return written;
}

} // namespace

bool WriteFileAtomically(const QString& fileName, const QByteArray& data, QString* error)
{
    return WriteWhole(fileName, data, error, false);
}

bool WritePrivateFile(const QString& fileName, const QByteArray& data, QString* error)
{
    return WriteWhole(fileName, data, error, true);
}

QString NotWrittenText(const QString& what, const QString& fileName, const QString& error)
{
    return QStringLiteral("%1 is niet verstuurd: het kon niet eerst worden vastgelegd in \"%2\"%3. Controleer of die "
                          "map beschrijfbaar is en de schijf niet vol is, en probeer het daarna opnieuw.")
        .arg(what, QDir::toNativeSeparators(fileName),
             error.trimmed().isEmpty() ? QString() : QStringLiteral(" (%1)").arg(error.trimmed()));
}

} // namespace Utils
