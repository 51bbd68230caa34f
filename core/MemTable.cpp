// The memory table itself: structure, state, moving, editing, searching, order and filter, cloned
// cursors and copies. Values are converted in MemTableValues.cpp, rows kept in MemTableStore.cpp and
// JSON read and written in MemTableJson.cpp.
#include "core/MemTablePrivate.h"

#include <algorithm>
#include <stdexcept>

using namespace MemTableDetail;

// ===================================================================== TRecordView / TField

QVariant TRecordView::Value(int fieldIndex) const
{
    // Delegates to the table's private part with the store row this view was made for; Current()
    // hands out row -1 while the table is editing, the same row TField::Value passes for the edit
    // buffer.
    return fTable->d->StoredOrCalc(fStoreRow, fieldIndex);
}

QVariant TRecordView::Value(const QString& fieldName) const
{
    // An unknown name throws instead of giving a null value, so a misspelled field is never read
    // as empty.
    const int i = fTable->FieldIndex(fieldName);
    if (i < 0) ThrowNoField(fieldName);
    return Value(i);
}

QString TRecordView::AsString(const QString& n) const
{
    // Only the string form uses the field's kind to format the value; the other getters below
    // convert the raw value without it.
    const int i = fTable->FieldIndex(n);
    if (i < 0) ThrowNoField(n);
    return ValueAsString(Value(i), fTable->FieldDef(i).Kind);
}
// The 64-bit value is cut to int, so a number beyond the int range comes back wrapped.
int TRecordView::AsInteger(const QString& n) const { return int(ValueAsInt64(Value(n))); }
qint64 TRecordView::AsLargeInt(const QString& n) const { return ValueAsInt64(Value(n)); }
bool TRecordView::AsBoolean(const QString& n) const { return ValueAsBool(Value(n)); }
double TRecordView::AsFloat(const QString& n) const { return ValueAsDouble(Value(n)); }
Currency TRecordView::AsCurrency(const QString& n) const { return ValueAsCurrency(Value(n)); }
// The value is first coerced to a date-time, so text or numbers stored in the field are read as a
// date-time.
QDateTime TRecordView::AsDateTime(const QString& n) const { return Coerce(Value(n), TFieldKind::DateTime).toDateTime(); }
bool TRecordView::IsNull(const QString& n) const { return Value(n).isNull(); }

const TFieldDef& TField::Def() const { return fTable->FieldDef(fIndex); }

QVariant TField::Value() const
{
    auto* d = fTable->d.get();
    // While editing, row -1 makes StoredOrCalc read the edit buffer; otherwise the cursor's
    // current stored row is read.
    const int row = d->Editing() ? -1 : d->CurrentStoreRow();
    // Not editing and no current row (closed table or empty view): the field reads as null.
    if (row < 0 && !d->Editing()) return {};
    return d->StoredOrCalc(row, fIndex);
}

bool TField::IsNull() const { return Value().isNull(); }
QString TField::AsString() const { return ValueAsString(Value(), Def().Kind); }
int TField::AsInteger() const { return int(ValueAsInt64(Value())); }
qint64 TField::AsLargeInt() const { return ValueAsInt64(Value()); }
quint32 TField::AsUInt32() const { return quint32(ValueAsInt64(Value())); }
bool TField::AsBoolean() const { return ValueAsBool(Value()); }
double TField::AsFloat() const { return ValueAsDouble(Value()); }
Currency TField::AsCurrency() const { return ValueAsCurrency(Value()); }
QDateTime TField::AsDateTime() const { return Coerce(Value(), TFieldKind::DateTime).toDateTime(); }
QDate TField::AsDate() const { return Coerce(Value(), TFieldKind::Date).toDate(); }
QByteArray TField::AsBytes() const
{
    // Null gives an empty array; a stored byte array passes as it is; any other value goes as the
    // UTF-8 bytes of its string form.
    const QVariant v = Value();
    if (v.isNull()) return {};
    return v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : AsString().toUtf8();
}

void TField::SetValue(const QVariant& v)
{
    auto* d = fTable->d.get();
    // Values can only be set between Append/Edit and Post/Cancel.
    if (!d->Editing())
        throw std::logic_error(("MemTable " + fTable->objectName() + ": not in edit or insert state").toStdString());
    const TFieldDef& f = Def();
    // Calculated and lookup fields have no stored value to set.
    if (f.Source != TFieldSource::Data)
        throw std::logic_error(("MemTable: field " + f.Name + " is calculated or a lookup").toStdString());
    // Grows a buffer made before fields were added, so the index below is always in range.
    if (d->Buffer.size() < size_t(d->FieldCount())) d->Buffer.resize(size_t(d->FieldCount()));
    // Converted to the field's kind when set, so Post stores values that are already in the right
    // form.
    d->Buffer[size_t(fIndex)] = Coerce(v, f.Kind);
}

// ===================================================================== MemTable

MemTable::MemTable(QObject* parent) : QObject(parent), d(std::make_unique<TImpl>())
{
    // Each new table starts with its own row store and lists itself as one of its cursors;
    // CloneCursorFrom later swaps that store for another table's.
    RegisterConverters();
    d->q = this;
    d->S = std::make_shared<TRowStore>();
    d->S->Cursors.push_back(this);
}

MemTable::~MemTable()
{
    // Leaves the shared store's cursor list; the store itself lives on while any other clone still
    // holds it.
    auto& c = d->S->Cursors;
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

void MemTable::AddField(const TFieldDef& def)
{
    // An empty name and a name already present, compared without case, both throw; nothing is
    // added.
    if (def.Name.isEmpty()) throw std::invalid_argument("MemTable: a field needs a name");
    // Names are told apart without regard to case: the name index holds every field's name in lower case.
    QString lower = LowerFieldName(def.Name);
    if (d->S->FieldByLower.contains(lower))
        throw std::invalid_argument(("MemTable: field " + def.Name + " already exists").toStdString());
    d->S->Fields.push_back(def);
    // One entry more in the name index, not a new index: a table with many fields fills in linear time.
    d->S->FieldByLower.insert(std::move(lower), int(d->S->Fields.size()) - 1);
    // The version change and the new stride tell every cursor of the store that the row layout
    // changed.
    ++d->S->StructureVersion;
    d->S->Data.SetStride(int(d->S->Fields.size()));
    // Cursors of the same store that are editing get a buffer slot for the new field, so SetValue
    // on it needs no further step.
    for (MemTable* c : d->S->Cursors)
        if (c->d->Editing()) c->d->Buffer.resize(d->S->Fields.size());
}

TFieldDef& MemTable::AddField(const QString& name, TFieldKind kind, int size)
{
    TFieldDef def;
    def.Name = name;
    def.Kind = kind;
    def.Size = size;
    AddField(def);
    // The reference points into the field vector and can dangle after the next AddField makes it
    // grow.
    return d->S->Fields.back();
}

void MemTable::ClearFields()
{
    // The rows go together with the fields because their layout follows the field list.
    if (Active()) throw std::logic_error("MemTable: fields can only be cleared while the table is closed");
    d->S->Fields.clear();
    d->S->FieldByLower.clear();
    d->S->Data.Clear();
    d->S->Data.SetStride(0);
    ++d->S->StructureVersion;
    ++d->S->DataVersion;
    d->KeyIndexes.clear();
    d->NotifyRefilled();   // clones still open must not keep positions into the dropped rows
}

int MemTable::FieldCount() const { return d->FieldCount(); }
const TFieldDef& MemTable::FieldDef(int index) const { return d->S->Fields.at(size_t(index)); }
TFieldDef& MemTable::FieldDef(int index) { return d->S->Fields.at(size_t(index)); }
int MemTable::FieldIndex(const QString& name) const { return d->S->FieldIndex(name); }

TField MemTable::FieldByName(const QString& name)
{
    const int i = FieldIndex(name);
    if (i < 0) ThrowNoField(name);
    return TField(this, i);
}

void MemTable::Open()
{
    // A second Open is ignored; the cursor starts on view row 0 with Bof set, and Eof set when the
    // view is empty.
    if (d->Active) return;
    d->Active = true;
    d->ViewDirty = true;
    d->RecNo = 0;
    d->CurId = 0;
    d->EnsureView();
    d->Bof = true;
    d->Eof = d->View.empty();
    d->SetState(TDataSetState::dsBrowse);
    d->EmitRefilled();
    d->EmitCurrentChanged();
}

void MemTable::Close()
{
    if (!d->Active) return;
    // An open edit is dropped without being posted.
    if (d->Editing()) d->Buffer.clear();
    d->Active = false;
    d->View.clear();
    d->ViewDirty = true;
    d->RecNo = -1;
    d->CurId = 0;
    d->Bof = d->Eof = true;
    d->State = TDataSetState::dsBrowse;   // so SetState announces the change
    d->SetState(TDataSetState::dsInactive);
    // Only the table that made the store clears the rows on Close; a clone that closes leaves them
    // to the other cursors, which learn of the change through NotifyRefilled.
    if (d->Owner && d->S->Data.Count() > 0) {
        d->S->Data.Clear();
        ++d->S->DataVersion;
        d->NotifyRefilled();
    }
    d->EmitRefilled();
    d->EmitCurrentChanged();
}

bool MemTable::Active() const { return d->Active; }
TDataSetState MemTable::State() const { return d->State; }

void MemTable::EmptyDataSet()
{
    // Any open edit is dropped first; the rows go for every cursor of the store, and the fields
    // stay.
    if (d->Editing()) { d->Buffer.clear(); d->SetState(TDataSetState::dsBrowse); }
    d->S->Data.Clear();
    ++d->S->DataVersion;
    d->NotifyRefilled();
}

int MemTable::RecordCount() const
{
    // Counts the rows of the view after filtering, not the rows kept in the store.
    d->EnsureView();
    return int(d->View.size());
}

int MemTable::RecNo() const
{
    d->EnsureView();
    return d->RecNo;
}

// Every move first posts a pending edit; when BeforePost refuses the row and throws, the move does
// not happen.
static void CheckBrowseMode(MemTable& t)
{
    if (t.State() == TDataSetState::dsEdit || t.State() == TDataSetState::dsInsert) t.Post();
}

void MemTable::SetRecNo(int row)
{
    CheckBrowseMode(*this);
    d->SetRecNoInternal(row, true);
    // Bof and Eof are both set only when the view is empty.
    d->Bof = d->Eof = d->View.empty();
}

void MemTable::First()
{
    CheckBrowseMode(*this);
    d->SetRecNoInternal(0, true);
    d->Bof = true;
    d->Eof = d->View.empty();
}

void MemTable::Last()
{
    CheckBrowseMode(*this);
    d->EnsureView();
    // Eof counts as reached after Last even when the view has rows.
    d->SetRecNoInternal(int(d->View.size()) - 1, true);
    d->Eof = true;
    d->Bof = d->View.empty();
}

void MemTable::Next()
{
    CheckBrowseMode(*this);
    d->EnsureView();
    // At the last row Next does not move and only sets Eof: with 3 rows at RecNo 2, RecNo stays 2
    // and the usual loop of work, then Next, stops after the last row.
    if (d->RecNo + 1 < int(d->View.size())) {
        d->SetRecNoInternal(d->RecNo + 1, true);
        d->Bof = d->Eof = false;
    } else {
        d->Eof = true;
    }
}

void MemTable::Prior()
{
    CheckBrowseMode(*this);
    d->EnsureView();
    // At the first row Prior stays there and only sets Bof.
    if (d->RecNo > 0) {
        d->SetRecNoInternal(d->RecNo - 1, true);
        d->Bof = d->Eof = false;
    } else {
        d->Bof = true;
    }
}

bool MemTable::Eof() const
{
    d->EnsureView();
    // An empty view is always Eof, whatever the flag says.
    return d->Eof || d->View.empty();
}

bool MemTable::Bof() const
{
    d->EnsureView();
    return d->Bof || d->View.empty();
}

TRecordView MemTable::Record(int viewRow) const
{
    d->EnsureView();
    // Out of range throws here, whereas ValueAt gives null for the same row.
    if (viewRow < 0 || viewRow >= int(d->View.size())) throw std::out_of_range("MemTable: row out of range");
    return TRecordView(this, d->View[size_t(viewRow)]);
}

TRecordView MemTable::Current() const
{
    // While editing the current record is the edit buffer, not the stored row.
    if (d->Editing()) return TRecordView(this, -1);
    return TRecordView(this, d->CurrentStoreRow());
}

QVariant MemTable::ValueAt(int viewRow, int fieldIndex) const
{
    d->EnsureView();
    if (viewRow < 0 || viewRow >= int(d->View.size())) return {};
    return d->StoredOrCalc(d->View[size_t(viewRow)], fieldIndex);
}

void MemTable::Append()
{
    if (!d->Active) throw std::logic_error(("MemTable " + objectName() + ": cannot append to a closed table").toStdString());
    CheckBrowseMode(*this);
    // The new row starts from NewRowValues; EditId 0 because the row gets its id only when Post
    // stores it.
    d->Buffer = d->NewRowValues();
    d->EditId = 0;
    d->SetState(TDataSetState::dsInsert);
}

void MemTable::Edit()
{
    if (!d->Active) throw std::logic_error(("MemTable " + objectName() + ": cannot edit a closed table").toStdString());
    if (d->Editing()) return;
    const int row = d->CurrentStoreRow();
    if (row < 0) { Append(); return; }   // as datasets do: editing an empty table inserts
    const TRowData& data = d->S->Data;
    // Copies the stored values into the buffer and remembers the row's id, so Post can find the
    // row again even after other cursors moved or reordered it.
    d->Buffer.assign(size_t(d->FieldCount()), QVariant());
    for (int f = 0; f < d->FieldCount() && f < data.Stride; ++f) d->Buffer[size_t(f)] = data.Get(row, f);
    d->EditId = data.Ids[size_t(row)];
    d->SetState(TDataSetState::dsEdit);
}

void MemTable::Post()
{
    if (!d->Editing()) return;
    if (BeforePost) BeforePost(*this);   // may throw to refuse the row; the edit stays open
    // BeforePost may have posted or cancelled the row itself.
    if (!d->Editing()) return;
    TRowData& rows = d->S->Data;
    // Only fields present in both the buffer and the row layout are copied.
    const int stored = std::min(int(d->Buffer.size()), rows.Stride);
    if (d->State == TDataSetState::dsInsert) {
        // Ids come from the store's counter, shared by all its cursors; in this file that counter
        // only rises, so an id is not handed out twice.
        const int row = rows.AppendRow(d->S->NextId++);
        for (int f = 0; f < stored; ++f) rows.Set(row, f, d->Buffer[size_t(f)]);
        ++d->S->DataVersion;
        d->Buffer.clear();
        // Set directly, so a single StateChanged goes out at the end, after the row notice.
        d->State = TDataSetState::dsBrowse;
        d->NotifyRowAppended(row);
    } else {
        int storeRow = -1;
        const int cur = d->CurrentStoreRow();
        // The current row is tried first; otherwise all ids are scanned, because another cursor
        // may have moved or deleted rows meanwhile.
        if (cur >= 0 && rows.Ids[size_t(cur)] == d->EditId) storeRow = cur;
        else
            for (size_t i = 0; i < rows.Ids.size(); ++i)
                if (rows.Ids[i] == d->EditId) { storeRow = int(i); break; }
        // When another cursor deleted the row, the edit is dropped and the table is back in browse
        // state before the error is thrown.
        if (storeRow < 0) {
            d->Buffer.clear();
            d->SetState(TDataSetState::dsBrowse);
            throw std::runtime_error("MemTable: the edited row was deleted meanwhile");
        }
        for (int f = 0; f < stored; ++f)
            if (!rows.SameText(storeRow, f, d->Buffer[size_t(f)])) rows.Set(storeRow, f, d->Buffer[size_t(f)]);
        // Fields the buffer does not cover are released in the stored row.
        for (int f = stored; f < rows.Stride; ++f) rows.Release(storeRow, f);
        rows.MaybeCompact();
        d->Buffer.clear();
        ++d->S->DataVersion;
        d->State = TDataSetState::dsBrowse;
        // The cursor follows the row's id, so it stays on the edited row even when the order moves
        // it.
        d->CurId = rows.Ids[size_t(storeRow)];
        d->NotifyRowUpdated(storeRow);
    }
    if (d->DisableCount == 0) emit StateChanged(TDataSetState::dsBrowse);
    // AfterPost runs once the table is back in browse state.
    if (AfterPost) AfterPost(*this);
}

void MemTable::Cancel()
{
    if (!d->Editing()) return;
    d->Buffer.clear();
    d->SetState(TDataSetState::dsBrowse);
    // Announces the current row again so views show its stored values instead of the dropped edit.
    if (d->RecNo >= 0) d->EmitRowChanged(d->RecNo);
}

void MemTable::Delete()
{
    if (!d->Active) return;
    // In insert state nothing is stored yet, so Delete only drops the new row; an edit is dropped
    // and then the stored row is deleted.
    if (d->State == TDataSetState::dsInsert) { Cancel(); return; }
    if (d->State == TDataSetState::dsEdit) Cancel();
    const int row = d->CurrentStoreRow();
    if (row < 0) return;
    d->S->Data.EraseRow(row);
    ++d->S->DataVersion;
    d->NotifyRowDeleted(row);
}

void MemTable::AppendRecord(const QVariantMap& values)
{
    // An unknown key or a calculated field throws from FieldByName or SetValue, and the table is
    // left in insert state with the row not posted.
    Append();
    for (auto it = values.begin(); it != values.end(); ++it)
        FieldByName(it.key()).SetValue(it.value());
    Post();
}

// Finds the first view row matching; -1 when none.
static int FindRow(MemTable::TImpl* d, const QString& keyFields, const QVariantList& values, TLocateOptions o)
{
    // Key fields are a ';' list whose count must match the values: "Id;Name" with [5, "x"]
    // compares two columns, and [5] alone finds nothing.
    const QStringList names = keyFields.split(u';', Qt::SkipEmptyParts);
    if (names.isEmpty() || names.size() != values.size()) return -1;
    std::vector<int> cols;
    QVariantList probes;
    for (int i = 0; i < names.size(); ++i) {
        const int c = d->S->FieldIndex(names[i].trimmed());
        if (c < 0) return -1;
        cols.push_back(c);
        const TFieldKind k = d->Def(c).Kind;
        const bool text = k == TFieldKind::String || k == TFieldKind::Memo;
        // Text fields are probed with the value's string form; others are coerced to the field's
        // kind.
        probes << (text ? (values[i].isNull() ? QVariant() : QVariant(values[i].toString())) : Coerce(values[i], k));
        // A non-null value that cannot be converted to the field's kind can match no row.
        if (probes.back().isNull() && !values[i].isNull()) return -1;
    }
    d->EnsureView();
    // The fast path serves only a single data field, an exact and case-sensitive search, a
    // non-null probe and a view of more than 32 rows.
    if (cols.size() == 1 && !o.CaseInsensitive && !o.PartialKey && d->Def(cols[0]).Source == TFieldSource::Data
        && !probes[0].isNull() && d->View.size() > 32) {
        // The key index pays off only when lookups repeat without changes in between (a grid's
        // lookup fields); a loop of locate-and-edit scans instead of rebuilding it each time.
        auto& ki = d->KeyIndexes[cols[0]];
        // The data and view versions together mark the state the miss count below belongs to.
        const quint64 version = d->S->DataVersion ^ (d->ViewVersion << 32);
        const bool valid = ki.DataVersion == d->S->DataVersion && ki.ViewVersion == d->ViewVersion;
        if (ki.MissVersion != version) { ki.MissVersion = version; ki.Misses = 0; }
        // After a change the count restarts at 0; the first eight lookups scan, and the ninth and
        // later ones, with no change between, go through FindViewRows, as does any lookup while
        // the key index matches both versions.
        if (valid || ++ki.Misses > 8) {
            const std::vector<int> rows = d->FindViewRows(cols[0], probes[0]);
            return rows.empty() ? -1 : rows.front();
        }
        const size_t col = size_t(cols[0]);
        const TFieldKind kind = d->Def(cols[0]).Kind;
        qint64 key;
        const TRowData& data = d->S->Data;
        const int field = int(col);
        // Integer-like kinds are compared on the stored slot as 64-bit numbers, without building a
        // value per row.
        if (IntegerLike(kind) && IntKeyOf(probes[0], key)) {
            for (int r = 0; r < int(d->View.size()) && field < data.Stride; ++r) {
                qint64 k;
                if (IntKeyOfSlot(data, d->View[size_t(r)], field, k) && k == key) return r;
            }
            return -1;
        }
        // Text compares against the stored text directly; a boxed slot compares by its string
        // form; other slot types do not match.
        if ((kind == TFieldKind::String || kind == TFieldKind::Memo) && probes[0].userType() == QMetaType::QString) {
            const QString& p = *static_cast<const QString*>(probes[0].constData());
            for (int r = 0; r < int(d->View.size()) && field < data.Stride; ++r) {
                const int sr = d->View[size_t(r)];
                const TSlot type = data.Type(sr, field);
                if (type == TSlot::Text ? data.Texts.View(data.Payload(sr, field)) == QStringView(p)
                                        : type == TSlot::Boxed && data.Get(sr, field).toString() == p)
                    return r;
            }
            return -1;
        }
    }
    // The general scan: null matches only null, case-insensitive and prefix matching apply to text
    // fields only, and every other value goes through CompareExact, so with PartialKey "Jan"
    // matches "Janssen".
    for (int r = 0; r < int(d->View.size()); ++r) {
        bool all = true;
        for (size_t j = 0; j < cols.size() && all; ++j) {
            const TFieldDef& f = d->Def(cols[j]);
            const QVariant v = d->StoredOrCalc(d->View[size_t(r)], cols[j]);
            const QVariant& p = probes[int(j)];
            if (p.isNull() || v.isNull()) { all = p.isNull() && v.isNull(); continue; }
            if ((f.Kind == TFieldKind::String || f.Kind == TFieldKind::Memo) && (o.CaseInsensitive || o.PartialKey)) {
                const QString s = v.toString(), ps = p.toString();
                const auto cs = o.CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
                all = o.PartialKey ? s.startsWith(ps, cs) : s.compare(ps, cs) == 0;
            } else {
                all = CompareExact(v, p, f.Kind) == 0;
            }
        }
        if (all) return r;
    }
    return -1;
}

bool MemTable::Locate(const QString& keyFields, const QVariantList& values, TLocateOptions options)
{
    // Posts a pending edit first; when nothing matches, the position stays as it was.
    CheckBrowseMode(*this);
    if (!d->Active) return false;
    const int r = FindRow(d.get(), keyFields, values, options);
    if (r < 0) return false;
    d->SetRecNoInternal(r, true);
    d->Bof = d->Eof = false;
    return true;
}

QVariant MemTable::Lookup(const QString& keyFields, const QVariantList& values, const QString& resultField) const
{
    if (!d->Active) return {};
    const int rf = FieldIndex(resultField);
    if (rf < 0) return {};
    // Lookup does not move the cursor and searches exact and case-sensitive; an unknown result
    // field or no match gives null.
    const int r = FindRow(d.get(), keyFields, values, {});
    return r < 0 ? QVariant() : d->StoredOrCalc(d->View[size_t(r)], rf);
}

void MemTable::SetIndexFieldNames(const QString& fields)
{
    std::vector<TIndexField> idx;
    for (const QString& part : fields.split(u';', Qt::SkipEmptyParts)) {
        TIndexField f;
        // Options follow a colon in any case: "Name:dn;Id" sorts Name descending and without
        // regard to case, then Id ascending.
        const int colon = part.indexOf(u':');
        f.Name = (colon >= 0 ? part.left(colon) : part).trimmed();
        if (colon >= 0) {
            const QString opts = part.mid(colon + 1).toUpper();
            f.Descending = opts.contains(u'D');
            f.CaseInsensitive = opts.contains(u'N');
        }
        idx.push_back(f);
    }
    SetIndex(idx);
}

void MemTable::SetIndex(const std::vector<TIndexField>& fields)
{
    CheckBrowseMode(*this);
    // Kept while closed too; the view is built with it at Open.
    d->Index = fields;
    d->ViewDirty = true;
    if (!d->Active) return;
    d->EnsureView();
    d->EmitRefilled();
    d->EmitCurrentChanged();
}

QString MemTable::IndexFieldNames() const
{
    QStringList parts;
    for (const auto& f : d->Index) {
        QString s = f.Name;
        // Writes the options back in the same form, so "Name:nd" reads back as "Name:DN".
        if (f.Descending || f.CaseInsensitive)
            s += QStringLiteral(":") + (f.Descending ? QStringLiteral("D") : QString()) + (f.CaseInsensitive ? QStringLiteral("N") : QString());
        parts << s;
    }
    return parts.join(u';');
}

void MemTable::SetFilter(const QString& text, std::function<bool(const TRecordView&)> predicate)
{
    d->FilterText = text;
    d->Predicate = std::move(predicate);
    // The new filter takes effect at once only while filtering is on; otherwise at
    // SetFiltered(true).
    if (d->Filtered) Refresh();
}

QString MemTable::FilterText() const { return d->FilterText; }

void MemTable::SetFiltered(bool on)
{
    // Setting the same value again does not rebuild the view.
    if (d->Filtered == on) return;
    d->Filtered = on;
    Refresh();
}

bool MemTable::Filtered() const { return d->Filtered; }

void MemTable::SetRecordFilter(std::function<bool(const TRecordView&)> onFilterRecord)
{
    d->RecordFilter = std::move(onFilterRecord);
    if (d->Filtered) Refresh();
}

void MemTable::Refresh()
{
    CheckBrowseMode(*this);
    d->ViewDirty = true;
    if (!d->Active) return;
    d->EnsureView();
    d->EmitRefilled();
    d->EmitCurrentChanged();
}

std::unique_ptr<MemTable> MemTable::CloneCursor(QObject* parent)
{
    // The clone gets the same order and filters, then shares the source's rows; its own position
    // starts at the first row.
    auto c = std::make_unique<MemTable>(parent);
    c->d->Index = d->Index;
    c->d->FilterText = d->FilterText;
    c->d->Predicate = d->Predicate;
    c->d->RecordFilter = d->RecordFilter;
    c->d->Filtered = d->Filtered;
    c->CloneCursorFrom(*this);
    return c;
}

void MemTable::CloneCursorFrom(MemTable& source)
{
    // Nothing happens for the table itself or for a table already sharing this store.
    if (&source == this || source.d->S == d->S) return;
    // A pending edit on this cursor is dropped without being posted.
    if (d->Editing()) d->Buffer.clear();
    auto& mine = d->S->Cursors;
    // Leaves its former store, which goes when no other clone holds it.
    mine.erase(std::remove(mine.begin(), mine.end(), this), mine.end());
    d->S = source.d->S;
    d->S->Cursors.push_back(this);
    // Not the owner: closing this cursor keeps the shared rows.
    d->Owner = false;
    // Key indexes built on the former store no longer apply.
    d->KeyIndexes.clear();
    // A clone of an open table is open at once, in browse state.
    d->Active = source.d->Active;
    d->State = d->Active ? TDataSetState::dsBrowse : TDataSetState::dsInactive;
    d->ViewDirty = true;
    d->RecNo = 0;
    d->CurId = 0;
    d->EnsureView();
    d->Bof = true;
    d->Eof = d->View.empty();
    if (d->DisableCount == 0) emit StateChanged(d->State);
    d->EmitRefilled();
    d->EmitCurrentChanged();
}

MemTable::TBookmark MemTable::GetBookmark() const
{
    // The bookmark is the row's id; 0 stands for no current row, and GotoBookmark and
    // BookmarkValid refuse it.
    if (d->CurrentStoreRow() < 0) return 0;
    return d->CurId;
}

bool MemTable::GotoBookmark(TBookmark bookmark)
{
    CheckBrowseMode(*this);
    if (bookmark == 0) return false;
    d->EnsureView();
    // Searched in the view only: a row that was deleted or filtered out is not found, and the
    // position stays as it was.
    for (int i = 0; i < int(d->View.size()); ++i)
        if (d->S->Data.Ids[size_t(d->View[size_t(i)])] == bookmark) {
            d->SetRecNoInternal(i, true);
            d->Bof = d->Eof = false;
            return true;
        }
    return false;
}

bool MemTable::BookmarkValid(TBookmark bookmark) const
{
    if (bookmark == 0) return false;
    d->EnsureView();
    for (int r : d->View)
        if (d->S->Data.Ids[size_t(r)] == bookmark) return true;
    return false;
}

void MemTable::DisableControls()
{
    // Calls nest; only the outermost one remembers the state and clears the pending notices.
    if (d->DisableCount++ == 0) {
        d->StateAtDisable = d->State;
        d->PendingData = d->PendingCurrent = false;
        emit ControlsEnabledChanged(false);
    }
}

void MemTable::EnableControls()
{
    // An extra EnableControls is ignored, and only the outermost one sends notices: the state
    // change once, a refill, then the current row.
    if (d->DisableCount == 0) return;
    if (--d->DisableCount > 0) return;
    emit ControlsEnabledChanged(true);
    if (d->State != d->StateAtDisable) emit StateChanged(d->State);
    const bool data = d->PendingData, current = d->PendingCurrent;
    d->PendingData = d->PendingCurrent = false;
    if (data) emit Refilled();
    // A refill also announces the current row, since its position may have changed.
    if (data || current) emit CurrentChanged(RecNo());
}

bool MemTable::ControlsDisabled() const { return d->DisableCount > 0; }

void MemTable::CopyDataSet(const MemTable& source, bool withStructure)
{
    if (&source == this) return;
    // With structure, the fields are replaced by the source's; without it, own data fields are
    // matched to the source's by name, without regard to case.
    if (withStructure) {
        Close();
        ClearFields();
        for (int i = 0; i < source.FieldCount(); ++i) AddField(source.FieldDef(i));
    }
    // A pending edit is dropped, not posted, and a closed table is opened to take the rows.
    if (d->Editing()) Cancel();
    if (!d->Active) Open();
    std::vector<std::pair<int, int>> map;   // source field -> own field
    for (int i = 0; i < FieldCount(); ++i) {
        if (!IsDataField(FieldDef(i))) continue;
        const int si = source.FieldIndex(FieldDef(i).Name);
        if (si >= 0) map.emplace_back(si, i);
    }
    source.d->EnsureView();
    // Each new row starts from the blank values, so fields without a source get their defaults.
    const std::vector<QVariant> blank = d->NewRowValues();
    TRowData& rows = d->S->Data;
    rows.Reserve(size_t(rows.Count()) + source.d->View.size());
    rows.SetBlank(blank);
    const QHash<quint64, QHash<int, QString>> marks = source.d->S->Unreadable;   // a copy: the store may be shared
    for (int sr : source.d->View) {
        const quint64 id = d->S->NextId++;
        const int r = rows.AppendBlank(id);
        // Values are read through StoredOrCalc, so a calculated source field can fill a data
        // field, and are coerced to this table's kinds.
        for (const auto& [si, di] : map) rows.Set(r, di, Coerce(source.d->StoredOrCalc(sr, si), FieldDef(di).Kind));
        // A value the source's fill could not read stays marked in the copy (a view of the same answer).
        if (marks.isEmpty()) continue;
        const auto row = marks.constFind(source.d->S->Data.Ids[size_t(sr)]);
        if (row == marks.constEnd()) continue;
        for (const auto& [si, di] : map)
            if (row->contains(si) && rows.Get(r, di).isNull()) d->S->Unreadable[id].insert(di, row->value(si));
    }
    ++d->S->DataVersion;
    // Walks a copy of the cursor list, so a cursor made or destroyed by a handler does not upset
    // the loop.
    for (MemTable* c : std::vector<MemTable*>(d->S->Cursors)) {
        c->d->ViewDirty = true;
        if (!c->d->Active) continue;
        c->d->EnsureView();
        c->d->EmitRefilled();
        c->d->EmitCurrentChanged();
    }
}

// ===================================================================== walks

namespace uDataHelper {

namespace {
void Walk(MemTable& table, const std::function<void()>& proc, bool everyRow)
{
    // Controls stay disabled for the whole walk and are enabled again even when proc throws, after
    // which the exception goes on.
    table.DisableControls();
    auto restore = [&](MemTable::TBookmark bm) {
        try {
            if (bm != 0) table.GotoBookmark(bm);
        } catch (...) {
            // returning to the row is best effort
        }
        table.EnableControls();
    };
    MemTable::TBookmark bm = 0;
    try {
        // A closed table is opened and left open afterwards.
        if (!table.Active()) table.Open();
        // Remembers the start row; with no current row (bookmark 0) the cursor is not moved back.
        bm = table.GetBookmark();
        if (proc) {
            if (everyRow) {
                // Every row of the view, in its order and filter, runs proc once with the cursor
                // on that row.
                table.First();
                while (!table.Eof()) {
                    proc();
                    table.Next();
                }
            } else {
                proc();
            }
        }
    } catch (...) {
        restore(bm);
        throw;
    }
    // Returns to the start row, then enables controls, so views get one refill notice.
    restore(bm);
}
} // namespace

// Runs proc once with controls disabled, and the position is kept.
void OperateDataSet(MemTable& table, const std::function<void()>& proc) { Walk(table, proc, false); }
// Runs proc on every row, and the position is kept.
void OperateDataSetRow(MemTable& table, const std::function<void()>& proc) { Walk(table, proc, true); }

} // namespace uDataHelper
