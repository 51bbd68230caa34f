/*
 * Finds the print module through ModuleFile, from the path ModuleProvider gives when it is set and
 * otherwise from the program's folder plus TestFolder, then returns the IPrintSystem that its
 * entry function yields. SystemFor adds a log entry and a form message when that fails.
 */
#include "ui/PrintModule.h"

#include "core/Logging.h"
#include "ui/ModuleFile.h"
#include "ui/uFormBase.h"

namespace TPrintModule {

const IPrintSystem* System(QString* why)
{
    // Because it is static, the first successful load is reused on every later call while its file
    // stays among the candidates.
    static ModuleFile::TLoaded loaded;
    static const ModuleFile::TSpec spec{TILLORA_PRINT_VERSION_SYMBOL, TILLORA_PRINT_SYSTEM_SYMBOL,
                                        kPrintSystemInterfaceVersion, "printmodule"};
    const QStringList files = ModuleProvider ? QStringList{ModuleProvider()}
                                             : ModuleFile::Candidates(QStringLiteral(TILLORA_PRINT_MODULE_NAME), TestFolder);
    const auto system = reinterpret_cast<TPrintSystemFn>(ModuleFile::Find(loaded, files, spec, why));
    return system ? system() : nullptr;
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
