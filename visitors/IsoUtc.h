#pragma once
// Date-times as the back end reads them in visitor and pass data: ISO 8601 with the value taken as
// UTC ("2026-03-05T00:00:00.000Z"); a null value is date-time 0.
#include <QDateTime>
#include <QString>

inline QString IsoUtc(const QDateTime& value)
{
    const QDateTime at = value.isValid() ? value : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("Z");
}
