#include "core/DynamicLibrary.h"

namespace DynamicLibrary {

void* Open(const QByteArray& name, QString& why)
{
    void* library = dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = dlerror();
        why = error ? QString::fromLocal8Bit(error) : QString::fromLocal8Bit(name);
    }
    return library;
}

} // namespace DynamicLibrary
