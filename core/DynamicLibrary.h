#pragma once
// Libraries the program loads when a feature first needs them instead of when it starts (the start
// would otherwise wait for them and everything they pull in): opened by their file name, found the
// way the dynamic linker finds any library, and kept for the rest of the process. Their headers are
// used for types and constants only; every call goes through a table of function pointers.
#include <QByteArray>
#include <QString>

#include <dlfcn.h>

namespace DynamicLibrary {

// The opened library, or null with the loader's reason in `why`.
void* Open(const QByteArray& name, QString& why);

// Looks `symbol` up; the first one missing is named in `missing`.
template <typename F>
bool Resolve(void* library, const char* symbol, F& target, QString& missing)
{
    target = reinterpret_cast<F>(dlsym(library, symbol));
    if (!target && missing.isEmpty())
        missing = QString::fromLatin1(symbol);
    return target != nullptr;
}

} // namespace DynamicLibrary
