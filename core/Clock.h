#pragma once
// The program's clock. Tests set a fixed time so time-dependent rules (play day, ages) can be checked at any hour.
#include <QDateTime>
#include <functional>

class TClock
{
public:
    static QDateTime Now();
    static QDate Today() { return Now().date(); }
    // Replace the clock (tests); an empty function restores the system clock.
    static void SetSource(std::function<QDateTime()> source);
    static void SetFixed(const QDateTime& fixed);
    static void Reset() { SetSource({}); }
};

// Restores the system clock when it goes out of scope.
class TClockOverride
{
public:
    explicit TClockOverride(const QDateTime& fixed) { TClock::SetFixed(fixed); }
    ~TClockOverride() { TClock::Reset(); }
    TClockOverride(const TClockOverride&) = delete;
    TClockOverride& operator=(const TClockOverride&) = delete;
};
