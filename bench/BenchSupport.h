#pragma once
// What every benchmark needs the same way: the median of its timed runs, and letting deferred deletes
// and posted events run between two runs so neither side pays for the other's clean-up.

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline void Settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Before the application object of a benchmark that shows windows: offscreen unless asked otherwise,
// settings in a throw-away folder (kept by the caller for the run), Dutch amounts as in the program.
inline void PrepareWindowBenchmark(const QTemporaryDir& settings)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TILLORA_SETTINGS_DIR", settings.path().toUtf8());
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
}
