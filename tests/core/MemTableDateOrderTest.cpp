// Ordering date-times: local times by their clock, a value with a zone by its instant.
#include "core/MemTable.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <ctime>

// Six rows are appended out of date order and then indexed on Start. Local values sort by their
// wall clock in Amsterdam, and the single UTC value must fall among them by its instant.
TEST(MemTableView, DateTimeIndexOrdersLocalTimesByClockAndZonedTimesByInstant)
{
    // The test keeps both the old value and whether TZ was set at all, so an unset variable is
    // removed again rather than left empty.
    const QByteArray oldTz = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Amsterdam");
    // tzset makes the C library read the new TZ before any local time is computed.
    tzset();
    {
        MemTable t;
        t.AddField("Id", TFieldKind::Integer);
        t.AddField("Start", TFieldKind::DateTime);
        t.Open();
        const QDate day(2024, 3, 5);
        t.AppendRecord({{"Id", 1}, {"Start", QDateTime(day.addDays(1), QTime(9, 0))}});
        t.AppendRecord({{"Id", 2}, {"Start", QDateTime(day, QTime(20, 15))}});
        t.AppendRecord({{"Id", 3}, {"Start", QDateTime(day, QTime(20, 0))}});
        // 09:30 UTC is 10:30 in Amsterdam: after the local 10:00, before the local 11:00.
        t.AppendRecord({{"Id", 4}, {"Start", QDateTime(day, QTime(11, 0))}});
        t.AppendRecord({{"Id", 5}, {"Start", QDateTime(day, QTime(9, 30), QTimeZone::utc())}});
        t.AppendRecord({{"Id", 6}, {"Start", QDateTime(day, QTime(10, 0))}});
        t.SetIndexFieldNames("Start");
        QList<int> ids;
        for (int r = 0; r < t.RecordCount(); ++r)
            ids << t.ValueAt(r, 0).toInt();
        EXPECT_EQ(ids, (QList<int>{6, 5, 4, 3, 2, 1}));
    }
    if (hadTz)
        qputenv("TZ", oldTz);
    else
        qunsetenv("TZ");
    tzset();
}
