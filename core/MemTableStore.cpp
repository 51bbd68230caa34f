// The row store shared by a table and its cloned cursors, and each cursor's view of it: filter, index
// order, position, signals and the key indexes used for equality search.
#include "core/MemTablePrivate.h"

#include <algorithm>

using namespace MemTableDetail;

// ===================================================================== store

int TRowStore::FieldIndex(const QString& name) const
{
    // The first four fields are matched by exact name without hashing; any other name, including
    // one of those four written in different case, goes through the lookup keyed by
    // LowerFieldName, which gives -1 when nothing matches.
    for (int i = 0; i < int(Fields.size()) && i < 4; ++i)   // small tables: skip the hash
        if (Fields[size_t(i)].Name == name) return i;
    return FieldByLower.value(LowerFieldName(name), -1);
}

// ===================================================================== TImpl

std::vector<QVariant> MemTable::TImpl::NewRowValues() const
{
    // Each field gets one slot. Only data fields with a valid default are filled, with the default
    // coerced to the field's kind; calculated and lookup fields stay invalid.
    std::vector<QVariant> v(S->Fields.size());
    for (size_t i = 0; i < S->Fields.size(); ++i)
        if (S->Fields[i].DefaultValue.isValid() && IsDataField(S->Fields[i]))
            v[i] = Coerce(S->Fields[i].DefaultValue, S->Fields[i].Kind);
    return v;
}

bool MemTable::TImpl::ResolveIndex()
{
    // A missing field keeps a -1 entry, so IndexCols[j] stays aligned with Index[j], whose
    // Descending and CaseInsensitive flags CompareRows reads. The result is true whenever an order
    // is set, even if none of its names resolve.
    IndexCols.clear();
    for (const auto& f : Index) {
        const int i = S->FieldIndex(f.Name);
        if (i >= 0) IndexCols.push_back(i);
        else IndexCols.push_back(-1);
    }
    return !Index.empty();
}

QVariant MemTable::TImpl::StoredOrCalc(int storeRow, int field) const
{
    // A field number outside the definitions reads as null rather than failing.
    if (field < 0 || field >= FieldCount()) return {};
    const TFieldDef& f = Def(field);
    if (f.Source == TFieldSource::Data) {
        // A negative store row stands for the record being edited, read from Buffer.
        if (storeRow < 0) return size_t(field) < Buffer.size() ? Buffer[size_t(field)] : QVariant();
        // A data field at or past the stored stride has no slot in the rows, so it reads as null.
        return field < S->Data.Stride ? S->Data.Get(storeRow, field) : QVariant();
    }
    const TRecordView rv(q, storeRow);
    if (f.Source == TFieldSource::Calculated)
        return f.Calc ? Coerce(f.Calc(rv), f.Kind) : QVariant();
    // Key values come from the KeyFields names, split on ';' and trimmed. They are read through
    // StoredOrCalc, so keys may themselves be calculated or looked up. Any unknown key name makes
    // the whole lookup null.
    if (!f.LookupDataSet || f.LookupResultField.isEmpty()) return {};
    QVariantList keys;
    for (const QString& k : f.KeyFields.split(u';', Qt::SkipEmptyParts)) {
        const int ki = S->FieldIndex(k.trimmed());
        if (ki < 0) return {};
        keys << StoredOrCalc(storeRow, ki);
    }
    return Coerce(f.LookupDataSet->Lookup(f.LookupKeyFields, keys, f.LookupResultField), f.Kind);
}

bool MemTable::TImpl::Passes(int storeRow) const
{
    // With filtering off, or with no callback set, every row passes. Predicate runs before
    // RecordFilter. An exception from either is logged and the row is left out.
    if (!Filtered || (!Predicate && !RecordFilter)) return true;
    const TRecordView rv(q, storeRow);
    try {
        if (Predicate && !Predicate(rv)) return false;
        if (RecordFilter && !RecordFilter(rv)) return false;
    } catch (const std::exception& e) {
        qWarning() << "MemTable" << q->objectName() << "filter failed:" << e.what();
        return false;
    }
    return true;
}

int MemTable::TImpl::CompareRows(int a, int b) const
{
    // Columns are compared in index order, and unresolved ones are skipped. Data fields with a
    // slot are compared slot against slot; other fields go through their computed values.
    for (size_t j = 0; j < IndexCols.size(); ++j) {
        const int col = IndexCols[j];
        if (col < 0) continue;
        const TFieldDef& f = Def(col);
        int c;
        if (f.Source == TFieldSource::Data && col < S->Data.Stride) {
            c = CompareSlots(S->Data, a, S->Data, b, col, f.Kind, true, Index[j].CaseInsensitive);
        } else {
            c = CompareForOrder(StoredOrCalc(a, col), StoredOrCalc(b, col), f.Kind, Index[j].CaseInsensitive);
        }
        if (c != 0) return Index[j].Descending ? -c : c;
    }
    // Ties fall back to store position, so the order is total: rows 3 and 7 equal on every key
    // give -1, and row 3 comes first.
    return a < b ? -1 : (a > b ? 1 : 0);
}

void MemTable::TImpl::RebuildView()
{
    View.clear();
    ViewDirty = false;
    // The version bump invalidates the cached key indexes and the ViewIsStore answer.
    ++ViewVersion;
    if (!Active) { RecNo = -1; CurId = 0; Bof = Eof = true; return; }
    const int n = S->Data.Count();
    View.reserve(size_t(n));
    // Rows are filtered in store order, then sorted only when an order is set.
    for (int i = 0; i < n; ++i)
        if (Passes(i)) View.push_back(i);
    if (ResolveIndex())
        std::sort(View.begin(), View.end(), [this](int a, int b) { return CompareRows(a, b) < 0; });
    RelocateCurrent();
}

void MemTable::TImpl::RelocateCurrent()
{
    // The cursor stays on record CurId. It checks RecNo first, then searches the view. If the id
    // is gone or zero, RecNo is clamped and that row's id adopted: RecNo 5 in a view of 3 rows
    // becomes 2.
    const int n = int(View.size());
    if (n == 0) { RecNo = -1; CurId = 0; Bof = Eof = true; return; }
    if (RecNo < 0) { Bof = true; Eof = false; }   // was empty: now on the first row
    if (CurId != 0) {
        if (RecNo >= 0 && RecNo < n && S->Data.Ids[size_t(View[size_t(RecNo)])] == CurId) return;
        for (int i = 0; i < n; ++i)
            if (S->Data.Ids[size_t(View[size_t(i)])] == CurId) { RecNo = i; return; }
    }
    RecNo = std::clamp(RecNo, 0, n - 1);
    CurId = S->Data.Ids[size_t(View[size_t(RecNo)])];
}

void MemTable::TImpl::EnsureView()
{
    if (ViewDirty) RebuildView();
}

bool MemTable::TImpl::ViewIsStore()
{
    EnsureView();
    // The answer is whether the view maps position i to store row i, with no row hidden and none
    // reordered. It is recomputed only when the view or the data version changes; for example,
    // {0,1,2} over 3 rows gives true, and {0,2} gives false.
    if (ViewIsStoreView != ViewVersion || ViewIsStoreData != S->DataVersion) {
        ViewIsStoreView = ViewVersion;
        ViewIsStoreData = S->DataVersion;
        ViewIsStoreValue = int(View.size()) == S->Data.Count();
        for (size_t i = 0; i < View.size() && ViewIsStoreValue; ++i) ViewIsStoreValue = View[i] == int(i);
    }
    return ViewIsStoreValue;
}

int MemTable::TImpl::CurrentStoreRow()
{
    EnsureView();
    // The result is -1 when there is no current row.
    return (RecNo >= 0 && RecNo < int(View.size())) ? View[size_t(RecNo)] : -1;
}

void MemTable::TImpl::SetRecNoInternal(int row, bool emitSignal)
{
    EnsureView();
    const int n = int(View.size());
    const int old = RecNo;
    const quint64 oldId = CurId;
    if (n == 0) { RecNo = -1; CurId = 0; }
    else {
        // The requested row is clamped: with 4 rows, 10 becomes 3 and -2 becomes 0. The signal
        // fires only if the position or the record id changed.
        RecNo = std::clamp(row, 0, n - 1);
        CurId = S->Data.Ids[size_t(View[size_t(RecNo)])];
    }
    if (emitSignal && (old != RecNo || oldId != CurId)) EmitCurrentChanged();
}

void MemTable::TImpl::EmitRefilled()
{
    // While notifications are disabled, data and position signals are only flagged as pending; a
    // state change made then sets no pending flag.
    if (DisableCount > 0) { PendingData = true; return; }
    emit q->Refilled();
}

void MemTable::TImpl::EmitRowChanged(int viewRow)
{
    if (DisableCount > 0) { PendingData = true; return; }
    emit q->RowChanged(viewRow);
}

void MemTable::TImpl::EmitCurrentChanged()
{
    if (DisableCount > 0) { PendingCurrent = true; return; }
    emit q->CurrentChanged(RecNo);
}

void MemTable::TImpl::SetState(TDataSetState st)
{
    if (State == st) return;
    State = st;
    if (DisableCount == 0) emit q->StateChanged(st);
}

// Position of a store row within the sorted view (after equals, which keeps store order).
static int InsertPos(MemTable::TImpl* d, int storeRow)
{
    // IndexCols is read as left by the caller's ResolveIndex call.
    if (d->IndexCols.empty()) {
        // Without an order the view follows the store; a new row is the last one.
        auto it = std::lower_bound(d->View.begin(), d->View.end(), storeRow);
        return int(it - d->View.begin());
    }
    // CompareRows breaks ties by store row, so an appended row, having the highest store index,
    // lands after rows equal to it.
    auto it = std::lower_bound(d->View.begin(), d->View.end(), storeRow,
                               [d](int a, int b) { return d->CompareRows(a, b) < 0; });
    return int(it - d->View.begin());
}

void MemTable::TImpl::NotifyRowAppended(int storeRow)
{
    const quint64 newId = S->Data.Ids[size_t(storeRow)];
    // The loop runs over a copy of the cursor list, so handlers that add or remove cursors while
    // signals are emitted cannot disturb it.
    const std::vector<MemTable*> cursors = S->Cursors;
    for (MemTable* c : cursors) {
        TImpl* d = c->d.get();
        // An inactive cursor is only marked for a rebuild when it is next used.
        if (!d->Active) { d->ViewDirty = true; continue; }
        const bool self = d == this;
        if (!d->ViewDirty) {
            // A clean view gets the row inserted in place instead of being rebuilt. The appending
            // cursor moves onto it; any other cursor at or after the insertion point shifts down,
            // so a cursor on row 4 with the new row at 2 ends on row 5.
            if (d->Passes(storeRow)) {
                d->ResolveIndex();
                const int pos = InsertPos(d, storeRow);
                d->View.insert(d->View.begin() + pos, storeRow);
                ++d->ViewVersion;
                if (self) d->RecNo = pos;
                else if (d->RecNo >= 0 && pos <= d->RecNo) ++d->RecNo;
            } else if (self) {
                // When its own filter rejects the new row, the appending cursor is kept in range.
                // RelocateCurrent then cannot find the new id, so the cursor adopts the row at the
                // clamped position.
                d->RecNo = std::min(d->RecNo, int(d->View.size()) - 1);
            }
            if (self) d->CurId = newId;
            d->RelocateCurrent();
        } else if (self) {
            // The rebuild searches the whole view, so it finds the new id if it passes the filter.
            d->CurId = newId;
            d->EnsureView();
        }
        if (self) d->Bof = d->Eof = false;
        d->EmitRefilled();
        if (self) d->EmitCurrentChanged();
    }
}

void MemTable::TImpl::NotifyRowUpdated(int storeRow)
{
    const std::vector<MemTable*> cursors = S->Cursors;
    for (MemTable* c : cursors) {
        TImpl* d = c->d.get();
        if (!d->Active) { d->ViewDirty = true; continue; }
        if (d->ViewDirty) { d->EnsureView(); d->EmitRefilled(); d->EmitCurrentChanged(); continue; }
        ++d->ViewVersion;
        const bool self = d == this;
        int oldPos = -1;
        // The current row is checked first to avoid a linear search in the common case of editing
        // the current record.
        if (self && d->RecNo >= 0 && d->RecNo < int(d->View.size()) && d->View[size_t(d->RecNo)] == storeRow)
            oldPos = d->RecNo;
        else {
            auto it = std::find(d->View.begin(), d->View.end(), storeRow);
            if (it != d->View.end()) oldPos = int(it - d->View.begin());
        }
        // The filter is run again because the edit may have changed whether the row is visible.
        const bool passes = d->Passes(storeRow);
        d->ResolveIndex();
        const int n = int(d->View.size());
        if (oldPos >= 0 && passes) {
            // The row stays put if it still sorts strictly between its neighbours. For example,
            // with neighbours keyed 10 and 20, an update to 15 only emits RowChanged, while an
            // update to 25 is erased and reinserted.
            const bool inPlace = d->IndexCols.empty()
                || ((oldPos == 0 || d->CompareRows(d->View[size_t(oldPos - 1)], storeRow) < 0)
                    && (oldPos == n - 1 || d->CompareRows(storeRow, d->View[size_t(oldPos + 1)]) < 0));
            if (inPlace) {
                d->EmitRowChanged(oldPos);
                continue;
            }
        }
        const int oldRecNo = d->RecNo;
        if (oldPos >= 0) {
            d->View.erase(d->View.begin() + oldPos);
            // Removing a row before the current one shifts the cursor up by one.
            if (oldPos < d->RecNo) --d->RecNo;
        }
        if (passes) {
            const int pos = InsertPos(d, storeRow);
            d->View.insert(d->View.begin() + pos, storeRow);
            // If the updated record was current, the cursor follows it to its new position.
            if (d->S->Data.Ids[size_t(storeRow)] == d->CurId) d->RecNo = pos;
            else if (pos <= d->RecNo) ++d->RecNo;
        }
        d->RelocateCurrent();
        d->EmitRefilled();
        // CurrentChanged fires when the position moved, or always on the cursor that made the
        // update.
        if (d->RecNo != oldRecNo || self) d->EmitCurrentChanged();
    }
}

void MemTable::TImpl::NotifyRowDeleted(int storeRow)
{
    const std::vector<MemTable*> cursors = S->Cursors;
    for (MemTable* c : cursors) {
        TImpl* d = c->d.get();
        if (!d->Active) { d->ViewDirty = true; continue; }
        if (d->ViewDirty) { d->EnsureView(); d->EmitRefilled(); d->EmitCurrentChanged(); continue; }
        ++d->ViewVersion;
        int removed = -1;
        // Store rows after the deleted one are renumbered down in the same pass that finds its
        // view entry. For example, view {4,1,6} with store row 1 deleted becomes {3,5}. The
        // renumbering also applies when the row was filtered out.
        for (size_t i = 0; i < d->View.size(); ++i) {
            if (d->View[i] == storeRow) removed = int(i);
            else if (d->View[i] > storeRow) --d->View[i];
        }
        if (removed >= 0) {
            d->View.erase(d->View.begin() + removed);
            if (removed < d->RecNo) --d->RecNo;
            else if (removed == d->RecNo) d->CurId = 0;   // the next row slides into place
        }
        d->RelocateCurrent();
        d->EmitRefilled();
        d->EmitCurrentChanged();
    }
}

void MemTable::TImpl::NotifyRefilled()
{
    const std::vector<MemTable*> cursors = S->Cursors;
    for (MemTable* c : cursors) {
        TImpl* d = c->d.get();
        d->ViewDirty = true;
        if (!d->Active) continue;
        // With position 0 and no id, RelocateCurrent puts each active cursor on its first row.
        d->RecNo = 0;
        d->CurId = 0;
        d->EnsureView();
        d->Bof = true;
        d->Eof = d->View.empty();
        d->EmitRefilled();
        d->EmitCurrentChanged();
    }
}

void MemTable::TImpl::FillRows(TRowData&& data)
{
    // A pending edit is dropped by setting the state directly, which emits no StateChanged.
    if (Editing()) { Buffer.clear(); State = TDataSetState::dsBrowse; }
    data.SetStride(FieldCount());
    // Ids continue from NextId, so ids from an earlier fill are not handed out again. The
    // DataVersion bump invalidates every key index.
    for (auto& id : data.Ids) id = S->NextId++;
    S->Data = std::move(data);
    ++S->DataVersion;
    const bool wasActive = Active;
    Active = true;
    if (!wasActive) SetState(TDataSetState::dsBrowse);
    NotifyRefilled();
}

MemTable::TImpl::TKeyIndex& MemTable::TImpl::KeyIndexFor(int field)
{
    EnsureView();
    TKeyIndex& ki = KeyIndexes[field];
    // The cache is valid only for the same data and view versions. Rows holds view positions, not
    // store rows.
    if (ki.DataVersion == S->DataVersion && ki.ViewVersion == ViewVersion) return ki;
    const TFieldKind kind = Def(field).Kind;
    const TRowData& data = S->Data;
    const bool stored = field < data.Stride;
    ki.IntKeys = IntegerLike(kind);
    ki.Rows.clear();
    // For integer-like kinds, null values are left out. Sorting (key, position) pairs makes each
    // key a run of view positions in ascending order, and the hash maps each key to its run.
    if (ki.IntKeys) {
        std::vector<std::pair<qint64, int>> pairs;
        pairs.reserve(View.size());
        for (int i = 0; i < int(View.size()) && stored; ++i) {
            qint64 k;
            if (IntKeyOfSlot(data, View[size_t(i)], field, k)) pairs.emplace_back(k, i);
        }
        std::sort(pairs.begin(), pairs.end());
        ki.Rows.reserve(pairs.size());
        for (const auto& [k, r] : pairs) ki.Rows.push_back(r);
        ki.HashKeys(pairs);
    } else {
        ki.Hashed.clear();
        // Other kinds sort view positions by exact value, ties by position. A field with no slot
        // keeps the unsorted identity order.
        ki.Rows.resize(View.size());
        for (size_t i = 0; i < View.size(); ++i) ki.Rows[i] = int(i);
        if (stored)
            std::sort(ki.Rows.begin(), ki.Rows.end(), [&](int a, int b) {
                const int c = CompareSlots(data, View[size_t(a)], data, View[size_t(b)], field, kind, false, false);
                return c != 0 ? c < 0 : a < b;
            });
    }
    ki.DataVersion = S->DataVersion;
    ki.ViewVersion = ViewVersion;
    return ki;
}

namespace {

size_t HashSlot(qint64 key, int shift)
{
    // Multiplicative hash: the top 64 - shift bits of the product pick the slot. KeyRun returns on
    // an empty table before hashing, so the shift of 64 set for no keys is never used here.
    return size_t((quint64(key) * 0x9E3779B97F4A7C15ULL) >> shift);
}

} // namespace

void MemTable::TImpl::TKeyIndex::HashKeys(const std::vector<std::pair<qint64, int>>& sorted)
{
    Hashed.clear();
    HashShift = 64;
    if (sorted.empty()) return;
    size_t distinct = 1;
    for (size_t i = 1; i < sorted.size(); ++i) distinct += sorted[i].first != sorted[i - 1].first;
    // The table size is a power of two, at least 16 and at least twice the number of distinct
    // keys. For example, 20 distinct keys give 64 slots. The table is therefore never full, and
    // probing always meets an empty slot.
    int bits = 4;
    while ((size_t(1) << bits) < distinct * 2) ++bits;
    HashShift = 64 - bits;
    Hashed.assign(size_t(1) << bits, THashed());
    const size_t mask = Hashed.size() - 1;
    for (size_t i = 0; i < sorted.size();) {
        const qint64 key = sorted[i].first;
        size_t j = i + 1;
        while (j < sorted.size() && sorted[j].first == key) ++j;
        size_t at = HashSlot(key, HashShift);
        while (Hashed[at].Begin >= 0) at = (at + 1) & mask;
        // Begin and End index Rows, which was filled in the same order as sorted.
        Hashed[at] = {key, int(i), int(j)};
        i = j;
    }
}

void MemTable::TImpl::TKeyIndex::KeyRun(qint64 key, const int*& begin, const int*& end) const
{
    // Starting with begin equal to end makes an absent key an empty range.
    begin = end = Rows.data();
    if (Hashed.empty()) return;
    const size_t mask = Hashed.size() - 1;
    for (size_t at = HashSlot(key, HashShift);; at = (at + 1) & mask) {
        const THashed& h = Hashed[at];
        if (h.Begin < 0) return;
        if (h.Key == key) {
            begin = Rows.data() + h.Begin;
            end = Rows.data() + h.End;
            return;
        }
    }
}

bool MemTable::TImpl::IntKeyRangeOf(int field, qint64 key, const int*& begin, const int*& end)
{
    // Currency is refused here, while IntKeyRange accepts it after coercing the value to the
    // field's kind. A false result means no key index applies; true may still give an empty range.
    if (field < 0 || field >= FieldCount() || Def(field).Source != TFieldSource::Data || !IntegerLike(Def(field).Kind)
        || Def(field).Kind == TFieldKind::Currency)
        return false;
    KeyIndexFor(field).KeyRun(key, begin, end);
    return true;
}

bool MemTable::TImpl::IntKeyRange(int field, const QVariant& value, const int*& begin, const int*& end)
{
    if (field < 0 || field >= FieldCount() || Def(field).Source != TFieldSource::Data || !IntegerLike(Def(field).Kind))
        return false;
    TKeyIndex& ki = KeyIndexFor(field);
    begin = end = ki.Rows.data();
    const QVariant probe = Coerce(value, Def(field).Kind);
    qint64 k;
    // The probe is coerced first, so for Currency its key is the raw amount that IntKeyOf
    // produces.
    if (!IntKeyOf(probe, k)) return true;   // null or not of this kind: nothing equals it
    ki.KeyRun(k, begin, end);
    return true;
}

std::vector<int> MemTable::TImpl::FindViewRows(int field, const QVariant& value)
{
    EnsureView();
    std::vector<int> out;
    // The result is view positions whose value equals the given one exactly: no collation, and
    // case matters.
    if (field < 0 || field >= FieldCount()) return out;
    const TFieldDef& f = Def(field);
    const QVariant probe = Coerce(value, f.Kind);
    if (probe.isNull() && !value.isNull()) return out;   // cannot equal any value of this kind
    // Computed fields and a null probe use a linear scan. A null probe matches null values, since
    // two nulls compare equal.
    if (f.Source != TFieldSource::Data || probe.isNull()) {
        for (int i = 0; i < int(View.size()); ++i)
            if (CompareExact(StoredOrCalc(View[size_t(i)], field), probe, f.Kind) == 0) out.push_back(i);
        return out;
    }
    const int* b;
    const int* e;
    if (IntKeyRange(field, probe, b, e)) {
        out.assign(b, e);
        std::sort(out.begin(), out.end());   // view order
        return out;
    }
    // For other data kinds, the sorted key index is binary searched.
    TKeyIndex& ki = KeyIndexFor(field);
    if (field >= S->Data.Stride) return out;
    // The probe as a one-row data of its own, so that it compares with the rows slot by slot.
    TRowData one;
    one.Stride = S->Data.Stride;
    one.AppendRow(0);
    one.Set(0, field, probe);
    const TRowData& data = S->Data;
    const TFieldKind kind = f.Kind;
    // The comparator ignores its second argument and compares against the probe row.
    auto lo = std::lower_bound(ki.Rows.begin(), ki.Rows.end(), 0, [&](int r, int) {
        return CompareSlots(data, View[size_t(r)], one, 0, field, kind, false, false) < 0;
    });
    // Equal values were sorted by view position, so this run comes out in view order.
    for (auto it = lo; it != ki.Rows.end() && CompareSlots(data, View[size_t(*it)], one, 0, field, kind, false, false) == 0; ++it)
        out.push_back(*it);
    return out;
}
