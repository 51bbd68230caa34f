/*
 * Holds one replaceable time source for the whole program; Now uses it, and falls back to the
 * system clock while it is empty.
 */
#include "core/Clock.h"

namespace {
std::function<QDateTime()>& Source()
{
    // A function-local static is built on first use, so the clock works even when it is called
    // during static initialisation.
    static std::function<QDateTime()> source;
    return source;
}
} // namespace

QDateTime TClock::Now()
{
    auto& s = Source();
    return s ? s() : QDateTime::currentDateTime();
}

void TClock::SetSource(std::function<QDateTime()> source) { Source() = std::move(source); }

void TClock::SetFixed(const QDateTime& fixed)
{
    SetSource([fixed] { return fixed; });
}
