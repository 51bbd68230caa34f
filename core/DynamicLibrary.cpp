/*
 * Opens a library by name, binding all its symbols at once, and writes load failures to console
 * and log.
 */
#include "core/DynamicLibrary.h"

#include "core/Logging.h"

#include <QtGlobal>

namespace DynamicLibrary {

void* Open(const QByteArray& name, QString& why)
{
    void* library = dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = dlerror();
        // Without a loader message, the library's name stands as the reason.
        why = error ? QString::fromLocal8Bit(error) : QString::fromLocal8Bit(name);
    }
    return library;
}

void ReportLoadFailure(const QString& failure, const QString& why)
{
    const QString line = QStringLiteral("%1 (%2)").arg(failure, why);
    qWarning().noquote() << line;
    WriteToLog().Error(line);
}

} // namespace DynamicLibrary
