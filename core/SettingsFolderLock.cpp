/*
 * Holds a lock file in the settings folder for the whole run. Take creates it on first use and
 * keeps it only when locking succeeds, and it is released when this object is destroyed.
 */
#include "core/SettingsFolderLock.h"

#include "core/Logging.h"

#include <QDir>
#include <QLockFile>

TSettingsFolderLock::TSettingsFolderLock(const QString& Folder)
    : fFolder(Folder)
{
}

TSettingsFolderLock::~TSettingsFolderLock() = default;

QString TSettingsFolderLock::FileName() const
{
    return QDir(fFolder).filePath(QStringLiteral("Tillora.lock"));
}

bool TSettingsFolderLock::Take()
{
    // A second Take after a success makes no new lock file.
    if (Held())
        return true;
    fLock = std::make_unique<QLockFile>(FileName());
    // Only a program that no longer runs leaves a lock that may be taken over, however old it is: the one
    // that runs holds it for its whole run.
    fLock->setStaleLockTime(0);
    // A wait of 0 tries once and returns at once.
    if (fLock->tryLock(0))
        return true;
    const QLockFile::LockError error = fLock->error();
    fLock.reset();
    // The failed lock object is dropped first, so Held stays false. Only LockFailedError, which
    // means a live holder, refuses the start.
    if (error == QLockFile::LockFailedError)
        return false;
    WriteToLog().Log(QStringLiteral("De map met instellingen %1 kon niet worden vastgehouden voor dit programma "
                                    "(%2); het programma start toch.")
                         .arg(QDir::toNativeSeparators(fFolder),
                              error == QLockFile::PermissionError ? QStringLiteral("geen schrijfrechten")
                                                                  : QStringLiteral("onbekende fout")),
                     TLogType::Warning);
    // A permission error or an unknown error is logged as a warning, and the start goes on without
    // a lock.
    return true;
}

bool TSettingsFolderLock::Held() const
{
    return fLock && fLock->isLocked();
}

QString TSettingsFolderLock::RefusalText() const
{
    return QStringLiteral("Tillora is al gestart met de map met instellingen \"%1\". Er kan maar één Tillora tegelijk "
                          "met die map werken, anders gaan gegevens over onzekere verzoeken en kaartafwaarderingen "
                          "verloren.\n\nGebruik het venster van Tillora dat al open is.")
        .arg(QDir::toNativeSeparators(fFolder));
}
