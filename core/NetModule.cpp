/*
 * Opens the separately built network module from the program's folder and hands out its one
 * INetModule. The folder and file name sit under one mutex: PrepareNetModule notes the folder on
 * the main thread and SetNetModuleFileName may change the name. NetModule() then loads through
 * Load, which resolves both entry points and refuses a module whose interface version differs.
 */
#include "core/NetModule.h"

#include "core/DynamicLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <mutex>

namespace {

std::mutex gNameMutex;
QString gFileName = QStringLiteral(TILLORA_NET_MODULE_NAME);
QString gProgramFolder;   // guarded by gNameMutex; noted on the main thread

// The program's folder: as noted on the main thread; else read here, on the main thread only.
QString ProgramFolder()
{
    {
        std::lock_guard lock(gNameMutex);
        if (!gProgramFolder.isEmpty())
            return gProgramFolder;
    }
    // Off the main thread with no folder noted, the empty answer makes Load fail with the
    // unknown-folder reason instead of touching the application object.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread())
        return QCoreApplication::applicationDirPath();
    return {};
}

QString FileName()
{
    // Copied under the lock, since SetNetModuleFileName may write the name from another thread.
    std::lock_guard lock(gNameMutex);
    return gFileName;
}

struct TLoadedNetModule
{
    INetModule* Module = nullptr;
};

const TLoadedNetModule* Load(QString& why)
{
    // Only the program's own folder is searched: the program loads no code from elsewhere.
    const QString folder = ProgramFolder();
    if (folder.isEmpty()) {
        why = QStringLiteral("de map van het programma is niet bekend");
        return nullptr;
    }
    const QString file = QDir(folder).filePath(FileName());
    void* library = DynamicLibrary::Open(QFile::encodeName(file), why);
    if (!library)
        return nullptr;
    TNetModuleVersionFn version = nullptr;
    TNetModuleFn module = nullptr;
    QString missing;
    DynamicLibrary::Resolve(library, TILLORA_NET_VERSION_SYMBOL, version, missing);
    DynamicLibrary::Resolve(library, TILLORA_NET_MODULE_SYMBOL, module, missing);
    if (!missing.isEmpty()) {
        why = QStringLiteral("%1: %2 ontbreekt").arg(file, missing);
        return nullptr;
    }
    // version() is called only after both look-ups left missing empty. A module reporting 1
    // against kNetModuleInterfaceVersion 2 returns null here, before module() creates anything.
    if (version() != kNetModuleInterfaceVersion) {
        why = QStringLiteral("%1 is van een andere versie (%2, verwacht %3)").arg(file).arg(version()).arg(kNetModuleInterfaceVersion);
        return nullptr;
    }
    static TLoadedNetModule loaded;   // never unloaded: its objects live for the run
    loaded.Module = module();
    return &loaded;
}

} // namespace

INetModule* NetModule()
{
    const TLoadedNetModule* loaded = DynamicLibrary::LoadOnce<TLoadedNetModule>(Load, NetModuleLoadFailureText());
    return loaded ? loaded->Module : nullptr;
}

QString NetModuleLoadFailureText()
{
    return QStringLiteral("De netwerkmodule (%1) kan niet worden geladen.").arg(FileName());
}

void PrepareNetModule()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread())
        return;
    // The folder is read before the lock is taken, so the mutex covers only the assignment.
    const QString folder = QCoreApplication::applicationDirPath();
    std::lock_guard lock(gNameMutex);
    gProgramFolder = folder;
}

void SetNetModuleFileName(const QString& name)
{
    std::lock_guard lock(gNameMutex);
    gFileName = name;
}
