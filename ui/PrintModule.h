#pragma once
// The print module (printmodule/, tillora_print): the system's printers and print dialog, loaded
// beside the program at the first print and kept for the rest of the run.
#include "printmodule/PrintSystem.h"

#include <QString>
#include <functional>

class TFormBase;

namespace TPrintModule {

// The module's print system; nullptr with the reason in `why` when the module cannot be loaded.
const IPrintSystem* System(QString* why = nullptr);
// What a cashier is told when there is no print system.
QString UnavailableText(const QString& why);
// The print system for a print asked on `form`; when it cannot be loaded the failure is logged, the
// cashier is told so on the form and nullptr comes back.
const IPrintSystem* SystemFor(TFormBase* form);

// A second folder to look in after the program's own (test programs only; empty in the program).
inline QString TestFolder;
// The module to load instead of the usual places (tests point it at a broken one).
inline std::function<QString()> ModuleProvider;

} // namespace TPrintModule
