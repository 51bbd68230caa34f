#pragma once
// The print module (printmodule/, tillora_print): the system's printers and print dialog, loaded
// beside the program at the first print and kept for the rest of the run.
#include "printmodule/PrintSystem.h"

#include <QString>
#include <functional>

namespace TPrintModule {

// The module's print system; nullptr with the reason in `why` when the module cannot be loaded.
const IPrintSystem* System(QString* why = nullptr);
// What a cashier is told when there is no print system.
QString UnavailableText(const QString& why);

// A second folder to look in after the program's own (test programs only; empty in the program).
inline QString TestFolder;
// The module to load instead of the usual places (tests point it at a broken one).
inline std::function<QString()> ModuleProvider;

} // namespace TPrintModule
