#include "programme/day/DayLines.h"

#include "core/MemTable.h"

#include <QDateTime>
#include <QSet>

namespace {

// The lines of `known` (in its order) that the shows use, then one per id of the shows it lacks, in
// the order those shows start; `nameOfUnknown` names such a line from its first show's row.
template <typename Name>
QList<TDayLine> LinesOfDay(MemTable* shows, const QString& idField, MemTable* known, const QString& knownId,
                           Name nameOfUnknown)
{
    QList<TDayLine> lines;
    if (!shows || !shows->Active() || shows->IsEmpty())
        return lines;
    const int f = shows->FieldIndex(idField);
    QSet<int> used;
    for (int r = 0; r < shows->RecordCount(); ++r)
        used.insert(shows->ValueAt(r, f).toInt());
    QSet<int> placed;
    if (known && known->Active()) {
        for (int r = 0; r < known->RecordCount(); ++r) {
            const TRecordView line = known->Record(r);
            const int id = line.AsInteger(knownId);
            if (!used.contains(id) || placed.contains(id))
                continue;
            lines.append({id, line.AsString(QStringLiteral("Name"))});
            placed.insert(id);
        }
    }
    for (int r = 0; r < shows->RecordCount(); ++r) {
        const int id = shows->ValueAt(r, f).toInt();
        if (placed.contains(id))
            continue;
        lines.append({id, nameOfUnknown(shows->Record(r))});
        placed.insert(id);
    }
    return lines;
}

} // namespace

QList<TDayLine> HallsOfDay(MemTable* shows, MemTable* halls)
{
    return LinesOfDay(shows, QStringLiteral("LocationId"), halls, QStringLiteral("id"), [](const TRecordView& show) {
        const QString name = show.AsString(QStringLiteral("location")).trimmed();
        return name.isEmpty() ? QStringLiteral("Onbekende zaal") : name;
    });
}

QList<TDayLine> TimeSlotsOfDay(MemTable* shows, MemTable* timeSlots)
{
    // The shows are in start order: the first of a slot starts first.
    return LinesOfDay(shows, QStringLiteral("TimeSlotId"), timeSlots, QStringLiteral("Id"), [](const TRecordView& show) {
        return show.AsDateTime(QStringLiteral("DateTimeStart")).toString(QStringLiteral("HH:mm"));
    });
}
