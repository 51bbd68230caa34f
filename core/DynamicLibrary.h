#pragma once
// Libraries the program loads when a feature first needs them instead of when it starts (the start
// would otherwise wait for them and everything they pull in): opened by their file name, found the
// way the dynamic linker finds any library, and kept for the rest of the process. Their headers are
// used for types and constants only; every call goes through a table of function pointers.
#include <QByteArray>
#include <QString>

#include <mutex>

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

// Writes why a library cannot be used to the log and the console: `failure` for the cashier, `why`
// for the venue's IT person.
void ReportLoadFailure(const QString& failure, const QString& why);

// Runs `load` (a const Api* (QString& why)) once, on the first call from whichever thread makes it;
// every later call returns the same table at once. A failure is reported once.
template <class Api, class Load>
const Api* LoadOnce(Load load, const QString& failure)
{
    static std::once_flag once;
    static const Api* loaded = nullptr;
    std::call_once(once, [&] {
        QString why;
        loaded = load(why);
        if (!loaded)
            ReportLoadFailure(failure, why);
    });
    return loaded;
}

} // namespace DynamicLibrary
