#include "ui/PrintModule.h"

#include "core/Logging.h"
#include "ui/uFormBase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace TPrintModule {

namespace {

struct TLoaded
{
    QString File;
    const IPrintSystem* System = nullptr;
};

TLoaded& Loaded()
{
    static TLoaded loaded;
    return loaded;
}

const IPrintSystem* Load(const QString& file, QString* why)
{
    QLibrary library(file);
    if (!library.load()) {
        *why = library.errorString();
        return nullptr;
    }
    const auto version = reinterpret_cast<TPrintSystemVersionFn>(library.resolve(TILLORA_PRINT_VERSION_SYMBOL));
    const auto system = reinterpret_cast<TPrintSystemFn>(library.resolve(TILLORA_PRINT_SYSTEM_SYMBOL));
    if (!version || !system) {
        *why = file + QStringLiteral(": geen printmodule (") + library.errorString() + QLatin1Char(')');
        library.unload();
        return nullptr;
    }
    if (version() != kPrintSystemInterfaceVersion) {
        *why = file + QStringLiteral(": printmodule van een andere versie (%1, verwacht %2)")
                          .arg(version())
                          .arg(kPrintSystemInterfaceVersion);
        library.unload();
        return nullptr;
    }
    // Never unloaded: printers and dialogs made by it may outlive any one print.
    return system();
}

// Beside the program; the test programs, which live elsewhere, name the build tree's folder as well.
// Nothing else is searched: the program loads no code from a folder it was not installed in.
QStringList Candidates()
{
    QStringList files{QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(TILLORA_PRINT_MODULE_NAME))};
    if (!TestFolder.isEmpty()) {
        const QString built = QDir(TestFolder).filePath(QStringLiteral(TILLORA_PRINT_MODULE_NAME));
        if (QFileInfo(built).absoluteFilePath() != QFileInfo(files.first()).absoluteFilePath())
            files << built;
    }
    return files;
}

} // namespace

const IPrintSystem* System(QString* why)
{
    const QStringList files = ModuleProvider ? QStringList{ModuleProvider()} : Candidates();
    // Once loaded, the module is used from where it was found without looking anywhere else.
    TLoaded& loaded = Loaded();
    if (loaded.System && files.contains(loaded.File))
        return loaded.System;
    QStringList reasons;
    for (const QString& file : files) {
        QString reason;
        if (const IPrintSystem* system = Load(file, &reason)) {
            loaded = {file, system};
            return system;
        }
        reasons << reason;
    }
    if (why)
        *why = reasons.join(QStringLiteral("; "));
    return nullptr;
}

QString UnavailableText(const QString& why)
{
    return QStringLiteral("Printen is niet mogelijk: de printmodule kan niet worden geladen (%1).").arg(why);
}

const IPrintSystem* SystemFor(TFormBase* form)
{
    QString why;
    const IPrintSystem* system = System(&why);
    if (!system) {
        WriteToLog().Log(UnavailableText(why), TLogType::Error, QString());
        if (form)
            form->ShowSimpleMessage(UnavailableText(why));
    }
    return system;
}

} // namespace TPrintModule
