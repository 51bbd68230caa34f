#pragma once
// Runs a test body under a named zone (TZ, e.g. "Europe/Amsterdam" with its clock changes) and puts
// the old zone back when it ends; nullptr keeps the zone and only restores it afterwards.
#include <QByteArray>
#include <QtGlobal>
#include <ctime>

class TTimeZoneScope
{
public:
    explicit TTimeZoneScope(const char* zone) : fHad(qEnvironmentVariableIsSet("TZ")), fOld(qgetenv("TZ"))
    {
        if (zone)
            qputenv("TZ", zone);
        tzset();
    }
    ~TTimeZoneScope()
    {
        if (fHad)
            qputenv("TZ", fOld);
        else
            qunsetenv("TZ");
        tzset();
    }
    TTimeZoneScope(const TTimeZoneScope&) = delete;
    TTimeZoneScope& operator=(const TTimeZoneScope&) = delete;

private:
    bool fHad;
    QByteArray fOld;
};
