/*
 * Presents a MemTable's records as a flat table model and formats cell values as the grid shows
 * them. Filtering, sorting and grouping work on a list of source row numbers. Bind and every
 * ordering, filter or group change reset the model and call Rebuild, which recomputes fColumns,
 * fRows (record rows and group header rows) and the reverse index fModelRowOfSource. Cell looks
 * and row heights are keyed by source row, so they follow a record through re-sorting, but a
 * reload drops them. Table signals reach OnTableChanged, which marks the model stale instead of
 * reloading while it is suspended or the table's controls are disabled.
 */
#include "ui/MemTableModel.h"

#include "core/Helpers.h"
#include "ui/ElidedLabel.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <numeric>

namespace {

const QLocale& Dutch() { return Helpers::ProgramLocale(); }

// Integer division with the remainder going to the nearest quotient, halves to the even one.
qint64 DivRoundHalfEven(qint64 value, qint64 divisor)
{
    // Assumes a positive divisor. Example: -7 / 2 gives q -3 and r -1 in C++; r becomes 1 and q
    // becomes -4, and the tie with an even q keeps -4. For 5 / 2, q is 2 and r is 1, a tie with q
    // even, so the result is 2.
    qint64 q = value / divisor;
    qint64 r = value % divisor;
    if (r < 0) {
        r += divisor;
        --q;
    }
    if (2 * r > divisor || (2 * r == divisor && (q & 1)))
        ++q;
    return q;
}

// Day 0 of the date keys: DateKey of this date is 0, and of the next day 1.
const QDate DelphiEpoch(1899, 12, 30);

Currency ToCurrency(const QVariant& v)
{
    if (v.userType() == qMetaTypeId<Currency>())
        return v.value<Currency>();
    if (v.typeId() == QMetaType::QString) {
        if (auto c = Currency::Parse(v.toString()))
            return *c;
        return Currency();
    }
    return Currency::FromDouble(v.toDouble());
}

QDateTime ToDateTime(const QVariant& v)
{
    // Only the clock fields are read (display and sort keys): a plain date becomes one without a
    // zone, since a local one would ask the system's zone rules for every cell.
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
    return v.toDateTime();
}

int Pad(QString& out, int value, int width)
{
    // rightJustified does not truncate, so a number longer than width stays whole.
    out += QString::number(value).rightJustified(width, u'0');
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------- formats

QString TGridFormat::FormatDateTime(const QString& format, const QDateTime& value)
{
    if (!value.isValid())
        return {};
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    const int n = int(format.size());
    // An m or mm that follows an hour, with only separators between, reads as minutes. So "hh:mm"
    // gives 14:05, while "d-mm" gives the month.
    bool lastWasHour = false;
    auto run = [&](int i, QChar c) {
        int k = i;
        while (k < n && format.at(k).toLower() == c)
            ++k;
        return k - i;
    };
    for (int i = 0; i < n;) {
        const QChar c = format.at(i);
        const QChar lc = c.toLower();
        // Quoted text is copied without its quotes. An unclosed quote copies the rest of the
        // format.
        if (c == u'\'' || c == u'"') {
            const int end = int(format.indexOf(c, i + 1));
            out += format.mid(i + 1, (end < 0 ? n : end) - i - 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
        // The run counts the same letter in either case, so "DD" pads the day just as "dd" does.
        const int len = run(i, lc);
        // Five or more d's stand for whole formats, built by formatting those patterns
        // recursively.
        if (lc == u'd') {
            if (len == 1) out += QString::number(d.day());
            else if (len == 2) Pad(out, d.day(), 2);
            else if (len == 3) out += Dutch().dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else if (len == 4) out += Dutch().dayName(d.dayOfWeek(), QLocale::LongFormat);
            else if (len == 5) out += FormatDateTime(QStringLiteral("d-m-yyyy"), value);
            else out += FormatDateTime(QStringLiteral("dddd d mmmm yyyy"), value);
            lastWasHour = false;
        } else if (lc == u'm') {
            // mmm and longer after an hour still give the month name.
            if (lastWasHour && len <= 2) {
                len == 1 ? void(out += QString::number(t.minute())) : void(Pad(out, t.minute(), 2));
            } else if (len == 1) out += QString::number(d.month());
            else if (len == 2) Pad(out, d.month(), 2);
            else if (len == 3) out += Dutch().monthName(d.month(), QLocale::ShortFormat);
            else out += Dutch().monthName(d.month(), QLocale::LongFormat);
            lastWasHour = false;
        } else if (lc == u'y') {
            // y and yy both give two digits (2024 gives 24). Three or more give the full year.
            if (len <= 2) Pad(out, d.year() % 100, 2);
            else Pad(out, d.year(), 4);
        } else if (lc == u'h') {
            len == 1 ? void(out += QString::number(t.hour())) : void(Pad(out, t.hour(), 2));
            // Skips the reset at the loop's end so a following m run still sees the hour.
            lastWasHour = true;
            i += len;
            continue;
        } else if (lc == u'n') {
            len == 1 ? void(out += QString::number(t.minute())) : void(Pad(out, t.minute(), 2));
        } else if (lc == u's') {
            len == 1 ? void(out += QString::number(t.second())) : void(Pad(out, t.second(), 2));
        } else if (lc == u'z') {
            // z and zz give the milliseconds unpadded; zzz pads to three digits, so 7 gives 007.
            len < 3 ? void(out += QString::number(t.msec())) : void(Pad(out, t.msec(), 3));
        } else if (lc == u't') {
            out += FormatDateTime(len == 1 ? QStringLiteral("hh:nn") : QStringLiteral("hh:nn:ss"), value);
        } else if (lc == u'c') {
            out += FormatDateTime(QStringLiteral("d-m-yyyy hh:nn:ss"), value);
        } else if (c == u'/') {
            out += u'-';
        } else {
            // Any other character, a letter included, is copied as a run of itself.
            out += format.mid(i, len);
            i += len;
            continue;   // separators and blanks keep a preceding hour in force
        }
        lastWasHour = false;
        i += len;
    }
    return out;
}

QString TGridFormat::MoneyText(Currency value)
{
    return value.ToDutch(true, 2);
}

qint64 TGridFormat::MoneyKey(Currency value)
{
    // Amounts that are equal after dividing the raw value by 100, halves to even, get the same key
    // and sort as equal.
    return DivRoundHalfEven(value.Raw(), 100);
}

qint64 TGridFormat::DateTimeKey(const QDateTime& value)
{
    // Counts milliseconds from the epoch date, then divides by 86400 to give thousandths of a day.
    // Example: noon one day after the epoch is 129,600,000 ms, which gives 1500.
    const qint64 ms = DelphiEpoch.daysTo(value.date()) * 86400000LL + value.time().msecsSinceStartOfDay();
    return DivRoundHalfEven(ms, 86400);   // 86,400,000 ms per day / 1000
}

qint64 TGridFormat::DateKey(const QDate& value)
{
    return DelphiEpoch.daysTo(value);
}

bool TGridFormat::IsRawKind(TFieldKind kind)
{
    return kind == TFieldKind::Currency || kind == TFieldKind::DateTime || kind == TFieldKind::Date;
}

std::optional<qint64> TGridFormat::RawKey(TFieldKind kind, const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    switch (kind) {
    case TFieldKind::Currency: return MoneyKey(ToCurrency(value));
    case TFieldKind::DateTime: return DateTimeKey(ToDateTime(value));
    case TFieldKind::Date: {
        const QDateTime dt = ToDateTime(value);
        // A date field holding a time of day still rounds to the nearest whole day.
        return DivRoundHalfEven(DateTimeKey(dt), 1000);
    }
    default: return std::nullopt;
    }
}

QString TGridFormat::CellText(const TFieldDef& def, const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    // A display format of only blanks counts as none.
    const bool ownFormat = !def.DisplayFormat.trimmed().isEmpty();
    switch (def.Kind) {
    case TFieldKind::Currency: return MoneyText(ToCurrency(value));
    case TFieldKind::DateTime: return FormatDateTime(ownFormat ? def.DisplayFormat : DefaultDateTimeFormat, ToDateTime(value));
    case TFieldKind::Date: return FormatDateTime(ownFormat ? def.DisplayFormat : DefaultDateFormat, ToDateTime(value));
    case TFieldKind::Boolean: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // Shows 15 significant digits in the program locale, with its group separator removed, so
    // thousands show ungrouped.
    case TFieldKind::Float: return Dutch().toString(value.toDouble(), 'g', 15).remove(Dutch().groupSeparator());
    case TFieldKind::Blob: return QStringLiteral("(BLOB)");
    default: return value.toString();
    }
}

// ---------------------------------------------------------------------------- model

TMemTableModel::TMemTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void TMemTableModel::Bind(MemTable* table, const QList<int>& fields, int fixedColumns)
{
    beginResetModel();
    // Connections are remade only for a different table; rebinding the same one keeps them.
    if (table != fTable) {
        fTable = table;
        ConnectTable();
    }
    fFields = fields;
    fFixed = qMax(0, fixedColumns);
    // Sort and group fields no longer among the shown fields are dropped. Filters, looks and row
    // heights are always dropped, because their keys belong to the old layout.
    if (fGroupField >= 0 && !fFields.contains(fGroupField))
        fGroupField = -1;
    if (fSortField >= 0 && !fFields.contains(fSortField))
        fSortField = -1;
    fFilters.clear();
    fLooks.clear();
    fRowHeights.clear();
    // Rebuild reads the table now, so nothing is left to catch up on.
    fStale = false;
    Rebuild();
    endResetModel();
}

void TMemTableModel::ConnectTable()
{
    // Old connections go first, so a table switch never leaves two tables feeding the model.
    for (const auto& c : std::as_const(fConnections))
        disconnect(c);
    fConnections.clear();
    if (!fTable)
        return;
    fConnections << connect(fTable, &QObject::destroyed, this, [this] { OnTableDestroyed(); });
    fConnections << connect(fTable, &MemTable::Refilled, this, [this] { OnTableChanged(); });
    fConnections << connect(fTable, &MemTable::StateChanged, this, [this](TDataSetState s) {
        // A state change reloads only when the table went inactive or its record count differs
        // from the count Rebuild last saw.
        if (s == TDataSetState::dsInactive || fSourceCount != (fTable->Active() ? fTable->RecordCount() : 0))
            OnTableChanged();
    });
    fConnections << connect(fTable, &MemTable::ControlsEnabledChanged, this, [this](bool enabled) {
        // A reload deferred while controls were disabled runs once they are enabled again.
        if (enabled && fStale)
            OnTableChanged();
    });
    fConnections << connect(fTable, &MemTable::RowChanged, this, [this](int viewRow) {
        if (fSuspended || fStale)
            return;
        // A changed count means records came or went, which a one-row update cannot express, so
        // the whole model reloads.
        if (fSourceCount != fTable->RecordCount()) {
            OnTableChanged();
            return;
        }
        // viewRow is mapped as a source record number. A record hidden by a filter or a collapsed
        // group maps to -1 and is not signalled.
        const int row = ModelRow(viewRow);
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

void TMemTableModel::OnTableDestroyed()
{
    // The table is gone (the guarded pointer is already empty): nothing of it may be read again.
    beginResetModel();
    for (const auto& c : std::as_const(fConnections))
        disconnect(c);
    fConnections.clear();
    fTable = nullptr;
    fFields.clear();
    fFilters.clear();
    fLooks.clear();
    fRowHeights.clear();
    // Unlike Bind, collapsed groups and the ordering are cleared too.
    fCollapsed.clear();
    fSortField = -1;
    fGroupField = -1;
    fStale = false;
    Rebuild();
    endResetModel();
    // Emitted after the reset, so a listener already sees the empty model.
    emit TableGone();
}

void TMemTableModel::OnTableChanged()
{
    // While stale, the model keeps its old rows until a Reload, a Bind or the re-enabling of the
    // table's controls.
    if (fSuspended || (fTable && fTable->ControlsDisabled())) {
        fStale = true;
        return;
    }
    Reload();
}

void TMemTableModel::SetSuspended(bool on)
{
    // Only sets the flag: resuming reloads nothing by itself.
    fSuspended = on;
}

void TMemTableModel::ClearOrdering()
{
    // Changes the fields without a reset; fRows keeps the old order until the next Rebuild.
    fSortField = -1;
    fSortOrder = Qt::AscendingOrder;
    // Collapsed groups are forgotten only when grouping was on.
    if (fGroupField >= 0)
        fCollapsed.clear();
    fGroupField = -1;
}

void TMemTableModel::SetOrdering(int sortField, Qt::SortOrder order, int groupField)
{
    // A field that is not shown falls back to -1, meaning none.
    sortField = fFields.contains(sortField) ? sortField : -1;
    groupField = fFields.contains(groupField) ? groupField : -1;
    // An unchanged ordering returns early, except on a stale model, whose rebuild also picks up
    // table changes. The sort order counts only when a sort field is set.
    if (sortField == fSortField && groupField == fGroupField && (sortField < 0 || order == fSortOrder) && !fStale)
        return;
    beginResetModel();
    fSortField = fFields.contains(sortField) ? sortField : -1;
    fSortOrder = order;
    if (groupField != fGroupField)
        fCollapsed.clear();
    fGroupField = fFields.contains(groupField) ? groupField : -1;
    Rebuild();
    endResetModel();
}

void TMemTableModel::Reload()
{
    beginResetModel();
    fStale = false;
    // Looks belong to the rows they were set on; a wholesale change leaves them nothing to follow.
    fLooks.clear();
    fRowHeights.clear();
    Rebuild();
    endResetModel();
    emit Reloaded();
}

bool TMemTableModel::SourceValid(int source) const
{
    // Checks against both the count Rebuild saw and the table's current count, so a record removed
    // since the last rebuild reads as empty rather than out of range.
    return fTable && source >= 0 && source < fSourceCount && fTable->Active() && source < fTable->RecordCount();
}

QString TMemTableModel::SourceText(int source, int field) const
{
    if (!SourceValid(source) || field < 0 || field >= fTable->FieldCount())
        return {};
    return TGridFormat::CellText(fTable->FieldDef(field), fTable->ValueAt(source, field));
}

void TMemTableModel::Rebuild()
{
    // Grouping takes its field out of the columns; its text shows on the group header rows
    // instead.
    fColumns = fFields;
    if (fGroupField >= 0)
        fColumns.removeAll(fGroupField);
    fSourceCount = fTable && fTable->Active() ? fTable->RecordCount() : 0;

    std::vector<int> order;
    order.reserve(size_t(fSourceCount));
    for (int i = 0; i < fSourceCount; ++i)
        order.push_back(i);

    // Each filter keeps only records whose cell text, formatted as CellText does, equals the
    // wanted text exactly, so several filters combine as AND. Example: "True" on a Boolean field.
    for (auto it = fFilters.cbegin(); it != fFilters.cend(); ++it) {
        const int field = it.key();
        const QString wanted = it.value();
        std::erase_if(order, [&](int s) { return SourceText(s, field) != wanted; });
    }

    // Stable sorts: first on the sort column, then on the group column, so rows within a group
    // keep the sort column's order.
    auto sortOn = [&](int field, Qt::SortOrder dir) {
        if (field < 0 || !fTable)
            return;
        const TFieldDef& def = fTable->FieldDef(field);
        const bool desc = dir == Qt::DescendingOrder;
        if (TGridFormat::IsRawKind(def.Kind)) {
            // Keys are indexed by source row, and only rows still in order are filled. An empty
            // optional (a null value) compares below every key, so such rows come first ascending
            // and last descending.
            std::vector<std::optional<qint64>> keys(static_cast<size_t>(fSourceCount));
            for (int s : order)
                keys[size_t(s)] = TGridFormat::RawKey(def.Kind, fTable->ValueAt(s, field));
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return desc ? keys[size_t(b)] < keys[size_t(a)] : keys[size_t(a)] < keys[size_t(b)];
            });
        } else if (def.Kind == TFieldKind::String || def.Kind == TFieldKind::Memo) {
            // Case-insensitive collation in the program locale. Keys are built for every source
            // row, filtered ones included.
            QCollator collator(Helpers::ProgramLocale());
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            std::vector<QCollatorSortKey> keys;
            keys.reserve(size_t(fSourceCount));
            for (int s = 0; s < fSourceCount; ++s)
                keys.push_back(collator.sortKey(fTable->ValueAt(s, field).toString()));
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return desc ? keys[size_t(b)].compare(keys[size_t(a)]) < 0 : keys[size_t(a)].compare(keys[size_t(b)]) < 0;
            });
        } else {
            // Numbers and flags compare as numbers; nulls first.
            std::vector<std::optional<double>> keys(static_cast<size_t>(fSourceCount));
            for (int s : order) {
                const QVariant v = fTable->ValueAt(s, field);
                if (!v.isNull() && v.isValid())
                    keys[size_t(s)] = v.toDouble();
            }
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return desc ? keys[size_t(b)] < keys[size_t(a)] : keys[size_t(a)] < keys[size_t(b)];
            });
        }
    };
    sortOn(fSortField, fSortOrder);

    fRows.clear();
    fGroups.clear();
    if (fGroupField >= 0) {
        // Sorted ascending on the group column already: a second stable sort would change nothing.
        if (fSortField != fGroupField || fSortOrder != Qt::AscendingOrder)
            sortOn(fGroupField, Qt::AscendingOrder);
        fRows.reserve(order.size() + 16);
        std::vector<QString> texts;
        texts.reserve(order.size());
        for (int s : order)
            texts.push_back(SourceText(s, fGroupField));
        // Each run of equal group text becomes one group: a header row, then its records unless
        // the text is collapsed. Example: texts A, A, B give groups {A, 0, 2} and {B, 2, 1} and
        // the rows header A, record, record, header B, record.
        for (size_t i = 0; i < order.size();) {
            const QString& text = texts[i];
            size_t j = i + 1;
            while (j < order.size() && texts[j] == text)
                ++j;
            const int g = int(fGroups.size());
            fGroups.push_back({text, int(i), int(j - i)});
            fRows.push_back({-1, g});
            if (!fCollapsed.contains(text))
                for (size_t k = i; k < j; ++k)
                    fRows.push_back({order[k], g});
            i = j;
        }
    } else {
        fRows.reserve(order.size());
        for (int s : order)
            fRows.push_back({s, -1});
    }

    // Every source row starts at -1, so filtered-out and collapsed records map to no model row.
    fModelRowOfSource.assign(size_t(fSourceCount), -1);
    for (size_t r = 0; r < fRows.size(); ++r)
        if (fRows[r].Source >= 0)
            fModelRowOfSource[size_t(fRows[r].Source)] = int(r);
}

int TMemTableModel::FieldOfColumn(int column) const
{
    // The first fFixed columns carry no field and give -1.
    const int c = column - fFixed;
    return c >= 0 && c < fColumns.size() ? fColumns.at(c) : -1;
}

int TMemTableModel::ColumnOfField(int field) const
{
    const int c = int(fColumns.indexOf(field));
    return c < 0 ? -1 : c + fFixed;
}

int TMemTableModel::SlotOf(int column) const
{
    const int field = FieldOfColumn(column);
    // Fixed columns get negative slots (-1 for column 0, -2 for column 1), which never collide
    // with a field number.
    return field >= 0 ? field : -1 - column;
}

int TMemTableModel::SourceRow(int modelRow) const
{
    // Group header rows give -1, just as out-of-range rows do.
    return modelRow >= 0 && modelRow < int(fRows.size()) ? fRows[size_t(modelRow)].Source : -1;
}

int TMemTableModel::ModelRow(int sourceRow) const
{
    return sourceRow >= 0 && sourceRow < int(fModelRowOfSource.size()) ? fModelRowOfSource[size_t(sourceRow)] : -1;
}

bool TMemTableModel::IsGroupRow(int modelRow) const
{
    return modelRow >= 0 && modelRow < int(fRows.size()) && fRows[size_t(modelRow)].Source < 0;
}

void TMemTableModel::Sort(int column, Qt::SortOrder order)
{
    const int field = FieldOfColumn(column);
    // Fixed columns cannot be sorted.
    if (field < 0)
        return;
    beginResetModel();
    fSortField = field;
    fSortOrder = order;
    Rebuild();
    endResetModel();
}

void TMemTableModel::ClearSort()
{
    beginResetModel();
    fSortField = -1;
    fSortOrder = Qt::AscendingOrder;
    Rebuild();
    endResetModel();
}

void TMemTableModel::SetColumnFilter(int column, const std::optional<QString>& value)
{
    const int field = FieldOfColumn(column);
    if (field < 0)
        return;
    beginResetModel();
    // nullopt removes the column's filter; an empty string filters for empty cells.
    if (value)
        fFilters.insert(field, *value);
    else
        fFilters.remove(field);
    Rebuild();
    endResetModel();
}

std::optional<QString> TMemTableModel::ColumnFilter(int column) const
{
    const int field = FieldOfColumn(column);
    if (field < 0 || !fFilters.contains(field))
        return std::nullopt;
    return fFilters.value(field);
}

void TMemTableModel::ClearFilters()
{
    if (fFilters.isEmpty())
        return;
    beginResetModel();
    fFilters.clear();
    Rebuild();
    endResetModel();
}

QStringList TMemTableModel::DistinctTexts(int column) const
{
    const int field = FieldOfColumn(column);
    if (field < 0)
        return {};
    QSet<QString> seen;
    QStringList out;
    // Taken over all source records, ignoring the current filters. Duplicates are dropped, then
    // numeric mode sorts "10" after "9".
    for (int s = 0; s < fSourceCount; ++s) {
        const QString t = SourceText(s, field);
        if (!seen.contains(t)) {
            seen.insert(t);
            out << t;
        }
    }
    QCollator collator(Helpers::ProgramLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::sort(out.begin(), out.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return out;
}

void TMemTableModel::SetGroupColumn(int column)
{
    // A negative column turns grouping off; a fixed column is refused.
    const int field = column < 0 ? -1 : FieldOfColumn(column);
    if (column >= 0 && field < 0)
        return;
    beginResetModel();
    fGroupField = field;
    fCollapsed.clear();
    Rebuild();
    endResetModel();
}

void TMemTableModel::SetGroupExpanded(int modelRow, bool expanded)
{
    if (!IsGroupRow(modelRow))
        return;
    // Collapsed state is kept by group text, so it survives re-sorts and reloads that keep the
    // text.
    const QString text = fGroups[size_t(fRows[size_t(modelRow)].Group)].Text;
    if (expanded == !fCollapsed.contains(text))
        return;
    beginResetModel();
    if (expanded)
        fCollapsed.remove(text);
    else
        fCollapsed.insert(text);
    Rebuild();
    endResetModel();
}

bool TMemTableModel::GroupExpanded(int modelRow) const
{
    return IsGroupRow(modelRow) && !fCollapsed.contains(fGroups[size_t(fRows[size_t(modelRow)].Group)].Text);
}

void TMemTableModel::SetAllGroupsExpanded(bool expanded)
{
    if (fGroupField < 0)
        return;
    beginResetModel();
    fCollapsed.clear();
    if (!expanded)
        for (const auto& g : fGroups)
            fCollapsed.insert(g.Text);
    Rebuild();
    endResetModel();
}

TMemTableModel::TCellLook* TMemTableModel::LookFor(int modelRow, int column, bool create)
{
    const int source = SourceRow(modelRow);
    if (source < 0 || column < 0 || column >= columnCount())
        return nullptr;
    // Keyed by source row and slot, so a look stays with its record when rows are re-sorted or
    // grouped.
    const QPair<int, int> key(source, SlotOf(column));
    auto it = fLooks.find(key);
    if (it == fLooks.end()) {
        if (!create)
            return nullptr;
        it = fLooks.insert(key, TCellLook{});
    }
    return &it.value();
}

const TMemTableModel::TCellLook* TMemTableModel::LookFor(int source, int slot) const
{
    auto it = fLooks.constFind(QPair<int, int>(source, slot));
    return it == fLooks.cend() ? nullptr : &it.value();
}

void TMemTableModel::SetCellText(int modelRow, int column, const QString& text)
{
    if (auto* look = LookFor(modelRow, column, true)) {
        look->Text = text;
        if (!fSuspended)   // a suspended model is reset when it resumes
            emit dataChanged(index(modelRow, column), index(modelRow, column));
    }
}

void TMemTableModel::SetCellFontColor(int modelRow, int column, const QColor& color)
{
    if (auto* look = LookFor(modelRow, column, true)) {
        look->FontColor = color;
        if (!fSuspended)
            emit dataChanged(index(modelRow, column), index(modelRow, column), {Qt::ForegroundRole});
    }
}

void TMemTableModel::SetCellColor(int modelRow, int column, const QColor& color)
{
    if (auto* look = LookFor(modelRow, column, true)) {
        look->Color = color;
        emit dataChanged(index(modelRow, column), index(modelRow, column), {Qt::BackgroundRole});
    }
}

void TMemTableModel::SetCellIcon(int modelRow, int column, const QIcon& icon, Qt::Alignment alignment)
{
    if (auto* look = LookFor(modelRow, column, true)) {
        look->Icon = icon;
        look->IconAlignment = alignment;
        if (!fSuspended)
            emit dataChanged(index(modelRow, column), index(modelRow, column), {Qt::DecorationRole});
    }
}

void TMemTableModel::SetRowHeight(int modelRow, int height)
{
    const int source = SourceRow(modelRow);
    if (source < 0)
        return;
    // Only heights that differ from the default are kept: most rows then cost nothing.
    if (height <= 0 || height == fDefaultRowHeight)
        fRowHeights.remove(source);
    else
        fRowHeights.insert(source, height);
}

int TMemTableModel::RowHeight(int modelRow) const
{
    // 0 means the default height. Group rows have source -1, which is never stored, so they always
    // give 0.
    return fRowHeights.value(SourceRow(modelRow), 0);
}

QList<QPair<int, int>> TMemTableModel::CustomRowHeights() const
{
    QList<QPair<int, int>> out;
    for (auto it = fRowHeights.cbegin(); it != fRowHeights.cend(); ++it) {
        // Heights of records now hidden are left out of the list but kept.
        const int row = ModelRow(it.key());
        if (row >= 0)
            out << qMakePair(row, it.value());
    }
    return out;
}

QString TMemTableModel::HeaderText(int column) const
{
    const int field = FieldOfColumn(column);
    return field >= 0 && fTable && field < fTable->FieldCount() ? fTable->FieldDef(field).Label() : QString();
}

QString TMemTableModel::CellText(int modelRow, int column) const
{
    // Goes through data, so a set cell text or the unreadable marker wins over the formatted
    // value.
    return data(index(modelRow, column), Qt::DisplayRole).toString();
}

int TMemTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(fRows.size());
}

int TMemTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : fFixed + int(fColumns.size());
}

QVariant TMemTableModel::data(const QModelIndex& index, int role) const
{
    // A painted cell is asked for a dozen roles; those the grid never sets answer at once.
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::ForegroundRole:
    case Qt::BackgroundRole:
    case Qt::DecorationRole:
    case Qt::TextAlignmentRole:
    case IconAlignmentRole:
    case RawKeyRole:
    case GroupRowRole: break;
    default: return {};
    }
    if (!index.isValid() || index.row() >= int(fRows.size()))
        return {};
    const TDisplayRow& row = fRows[size_t(index.row())];
    if (row.Source < 0) {
        if (role == GroupRowRole)
            return true;
        // The group text shows in column 0 only, with "%d" in fGroupCountFormat replaced by the
        // record count, so "(%d)" gives "A (3)".
        if (role == Qt::DisplayRole && index.column() == 0 && row.Group >= 0) {
            const TGroup& g = fGroups[size_t(row.Group)];
            if (fGroupCountFormat.isEmpty())
                return g.Text;
            return g.Text + u' ' + QString(fGroupCountFormat).replace(QStringLiteral("%d"), QString::number(g.Count));
        }
        return {};
    }
    // A record row gone from the table since the last rebuild answers nothing.
    if (role == GroupRowRole || !SourceValid(row.Source))
        return {};
    const int field = FieldOfColumn(index.column());
    if (role == Qt::TextAlignmentRole)
        return field >= 0 ? QVariant(int(FieldAlignment(field))) : QVariant();
    if (role == RawKeyRole) {
        if (field < 0)
            return {};
        const auto key = TGridFormat::RawKey(fTable->FieldDef(field).Kind, fTable->ValueAt(row.Source, field));
        return key ? QVariant(*key) : QVariant();
    }
    // Skips the map lookup while no cell has a look.
    const TCellLook* look = fLooks.isEmpty() ? nullptr : LookFor(row.Source, SlotOf(index.column()));
    // A value the answer gave in a form that could not be read shows as such, never as an empty or a
    // zero amount, nor as what a cell drawn from the value would show (a check mark left out reads as
    // "no"); the tooltip names what the server gave.
    if (field >= 0 && fTable->HasUnreadableValues()) {
        const QString unreadable = fTable->UnreadableValueAt(row.Source, field);
        if (!unreadable.isEmpty()) {
            switch (role) {
            case Qt::DisplayRole: return QStringLiteral("onleesbaar");
            case Qt::ToolTipRole:
                return QStringLiteral("De server gaf hier %1; dat kan niet worden gelezen.").arg(unreadable);
            case Qt::ForegroundRole: return QColor::fromRgba(Helpers::GetFontColorError());
            case Qt::DecorationRole: return {};
            default: break;
            }
        }
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        // A set text replaces the formatted value for both display and tooltip. Fixed columns show
        // only a set text.
        const QString text = look && look->Text ? *look->Text : field >= 0 ? SourceText(row.Source, field) : QString();
        return text;
    }
    case Qt::ForegroundRole:
        return look && look->FontColor.isValid() ? QVariant(look->FontColor) : QVariant();
    case Qt::BackgroundRole:
        return look && look->Color.isValid() ? QVariant(look->Color) : QVariant();
    case Qt::DecorationRole:
        return look && !look->Icon.isNull() ? QVariant(look->Icon) : QVariant();
    case IconAlignmentRole:
        // Icons default to the right, vertically centred.
        return look ? int(look->IconAlignment) : int(Qt::AlignRight | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant TMemTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return HeaderText(section);
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeading | Qt::AlignVCenter);
    // Answers the alignment of the column's cells: numbers and amounts trailing, the rest leading.
    // Column titles themselves always align leading.
    if (orientation == Qt::Horizontal && role == DataAlignmentRole) {
        const int field = FieldOfColumn(section);
        return int(field >= 0 && fTable && field < fTable->FieldCount() ? FieldAlignment(field) : Qt::AlignLeading | Qt::AlignVCenter);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::Alignment TMemTableModel::FieldAlignment(int field) const
{
    // Reads fTable unchecked. data calls it only for a valid record row, and headerData only after
    // checking the field.
    switch (fTable->FieldDef(field).Kind) {
    case TFieldKind::Integer:
    case TFieldKind::Int64:
    case TFieldKind::UInt32:
    case TFieldKind::Float:
    case TFieldKind::Currency: return Qt::AlignTrailing | Qt::AlignVCenter;
    default: return Qt::AlignLeading | Qt::AlignVCenter;
    }
}

Qt::ItemFlags TMemTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells are never editable.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
