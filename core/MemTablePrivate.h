#pragma once
// Inside of MemTable, shared with the local SQL engine (which reads rows without copying them).
// Not for use by other code.
#include "core/MemTable.h"

#include <QHash>
#include <deque>

struct TRow
{
    quint64 Id = 0;
    std::vector<QVariant> V;   // one slot per field; calculated and lookup slots stay null
};

struct TRowStore
{
    std::deque<TFieldDef> Fields;           // deque: references handed out stay valid on AddField
    QHash<QString, int> FieldByLower;
    std::vector<TRow> Rows;
    quint64 NextId = 1;
    quint64 DataVersion = 1;                // bumped by every change of a value or a row
    quint64 StructureVersion = 1;           // bumped by every change of the field list
    std::vector<MemTable*> Cursors;

    int FieldIndex(const QString& name) const;
};

namespace MemTableDetail {
void RegisterConverters();
int CurrencyTypeId();
bool IsCurrency(const QVariant& v);
Currency CurrencyOf(const QVariant& v);   // v must hold a Currency
bool ToInt64(const QVariant& v, qint64& out);
bool ToDouble(const QVariant& v, double& out);
bool IsDataField(const TFieldDef& f);
QString ValueAsString(const QVariant& v, TFieldKind kind);
qint64 ValueAsInt64(const QVariant& v);
bool ValueAsBool(const QVariant& v);
double ValueAsDouble(const QVariant& v);
Currency ValueAsCurrency(const QVariant& v);
[[noreturn]] void ThrowNoField(const QString& name);
// Fast ISO 8601 reading of "yyyy-MM-dd[(T| )HH:mm[:ss[.fff]]][Z|+hh:mm]"; *handled false for other forms.
QDateTime ParseIsoText(const char* s, qsizetype n, bool* handled);
// Kinds whose stored values are plain integers (money by its raw value).
bool IntegerLike(TFieldKind k);
// The integer key of a stored value of an integer-like kind; false for null.
bool IntKeyOf(const QVariant& v, qint64& out);
// Converts any incoming value to the stored form of a field kind (null stays null).
QVariant Coerce(const QVariant& v, TFieldKind kind);
// Total order for index sorting (strings by collation); nulls first.
int CompareForOrder(const QVariant& a, const QVariant& b, TFieldKind kind, bool caseInsensitive);
// Exact order for key search (strings binary); nulls first.
int CompareExact(const QVariant& a, const QVariant& b, TFieldKind kind);
QDateTime ParseDateTime(QStringView text);
} // namespace MemTableDetail

struct MemTable::TImpl
{
    MemTable* q = nullptr;
    std::shared_ptr<TRowStore> S;
    bool Owner = true;
    bool Active = false;
    TDataSetState State = TDataSetState::dsInactive;

    // View: store rows after filter, in index order (ties kept in store order).
    std::vector<int> View;
    bool ViewDirty = true;
    quint64 ViewVersion = 1;
    int RecNo = -1;
    quint64 CurId = 0;
    bool Bof = true;
    bool Eof = true;

    std::vector<TIndexField> Index;
    std::vector<int> IndexCols;   // resolved lazily against the fields
    QString FilterText;
    std::function<bool(const TRecordView&)> Predicate;
    std::function<bool(const TRecordView&)> RecordFilter;
    bool Filtered = false;

    // Edit buffer: the row being edited or inserted.
    std::vector<QVariant> Buffer;
    quint64 EditId = 0;

    int DisableCount = 0;
    bool PendingData = false;
    bool PendingCurrent = false;
    TDataSetState StateAtDisable = TDataSetState::dsInactive;

    // Per field: view rows sorted by value, for equality search (LocalSql, Locate).
    // Integer-like kinds (money by its raw value) keep plain integer keys beside the rows: a search
    // is then a binary search over integers. Null values are left out of that index.
    struct TKeyIndex
    {
        quint64 DataVersion = 0;
        quint64 ViewVersion = 0;
        bool IntKeys = false;
        int Misses = 0;              // lookups since the table last changed, while the index is stale
        quint64 MissVersion = 0;
        std::vector<qint64> Keys;
        std::vector<int> Rows;
    };
    QHash<int, TKeyIndex> KeyIndexes;

    // ---- helpers
    int FieldCount() const { return int(S->Fields.size()); }
    const TFieldDef& Def(int i) const { return S->Fields[size_t(i)]; }
    bool Editing() const { return State == TDataSetState::dsEdit || State == TDataSetState::dsInsert; }
    void EnsureView();
    void RebuildView();
    bool Passes(int storeRow) const;
    bool ResolveIndex();
    int CompareRows(int a, int b) const;   // by index then store order
    int CurrentStoreRow();                 // -1 when none
    QVariant StoredOrCalc(int storeRow, int field) const;   // storeRow -1: edit buffer
    void RelocateCurrent();
    void SetRecNoInternal(int row, bool emitSignal);
    std::vector<int> FindViewRows(int field, const QVariant& value);
    // View rows whose field equals value, as a range valid until the table changes; false when the
    // field has no integer key index (then use FindViewRows).
    bool IntKeyRange(int field, const QVariant& value, const int*& begin, const int*& end);
    // The same for a whole-number key of an integer field (not money), without converting a value.
    bool IntKeyRangeOf(int field, qint64 key, const int*& begin, const int*& end);
    TKeyIndex& KeyIndexFor(int field);

    // Signals through the controls counter.
    void EmitRefilled();
    void EmitRowChanged(int viewRow);
    void EmitCurrentChanged();
    void SetState(TDataSetState st);

    // Store-wide changes: every cursor updates its view and announces the change.
    void NotifyRowAppended(int storeRow);
    void NotifyRowUpdated(int storeRow);
    void NotifyRowDeleted(int storeRow);
    void NotifyRefilled();

    // Replaces every row (rows hold one slot per field) and moves to the first row.
    void FillRows(std::vector<TRow>&& rows);
    std::vector<QVariant> NewRowValues() const;
};
