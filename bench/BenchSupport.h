#pragma once
// What every benchmark needs the same way: the median of its timed runs, and letting deferred deletes
// and posted events run between two runs so neither side pays for the other's clean-up.

#include <QCoreApplication>
#include <QEvent>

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
