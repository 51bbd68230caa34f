#include "core/FileSave.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace Utils {

namespace {

bool WriteWhole(const QString& fileName, const QByteArray& data, QString* error, bool ownerOnly)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSaveFile file(fileName);
    // The new file takes the old one's place by a rename, so the mode set on it here is the one that
    // counts (it is still empty when it is set). Flushed before the commit: a write that fails only when
    // the buffer is flushed (a full disk) must not replace the old file with a cut-off one, which
    // commit() alone does not catch.
    const bool written = file.open(QIODevice::WriteOnly)
                         && (!ownerOnly || file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                         && file.write(data) == data.size() && file.flush() && file.commit();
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

} // namespace Utils
