#pragma once
// Inside of MemTable, shared with the local SQL engine (which reads rows without copying them).
// Not for use by other code.
#include "core/MemTable.h"

#include <QHash>
#include <QStringView>
#include <deque>
#include <memory>
#include <optional>

// How a stored value is held: eight bytes of payload, its type in a byte beside it. Integers, money
// (its raw value), floats, dates (the Julian day) and local date-times (their clock: day and time of
// day) sit in the payload itself; texts in the table's text arena; anything else in a box.
enum class TSlot : quint8 { Null, Int, UInt, Int64, Bool, Double, Currency, LocalDateTime, Date, Text, Boxed };

// The texts of a table's rows, UTF-16 in chunks that never move: a text is found by its chunk,
// its place in the chunk and its length, all in one payload. Equal texts may share one place.
class TTextArena
{
public:
    static constexpr qsizetype kChunk = qsizetype(1) << 16;       // characters in an ordinary chunk
    static constexpr qsizetype kMaxLength = (qsizetype(1) << 20) - 1;   // longer texts are boxed
    // Texts of length 0 take no room: their payload tells a null text from an empty one.
    static constexpr quint64 kNullText = 0;                        // QString()
    static constexpr quint64 kEmptyText = quint64(1) << 20;        // QString(""): empty, not null

    // Room for n characters (n <= kMaxLength); write them at the pointer, then Commit(n).
    char16_t* Reserve(qsizetype n);
    quint64 Commit(qsizetype n);
    quint64 Add(const char16_t* s, qsizetype n);
    QStringView View(quint64 payload) const
    {
        if ((payload & 0xFFFFF) == 0) return payload == kNullText ? QStringView() : QStringView(u"");
        const qsizetype length = qsizetype(payload & 0xFFFFF);
        const qsizetype at = qsizetype((payload >> 20) & 0xFFFFF);
        return QStringView(fChunks[size_t(payload >> 40)].get() + at, length);
    }
    static qsizetype Length(quint64 payload) { return qsizetype(payload & 0xFFFFF); }
    // Gives up the room Reserve made when the text is written another way after all.
    void Abandon();
    void Clear();
    qsizetype Used() const { return fUsed; }
    qsizetype Garbage() const { return fGarbage; }
    void Drop(quint64 payload) { fGarbage += Length(payload); }
    // For a large fill: each new chunk is mapped whole at once rather than page by page as it is written.
    void SetMapAhead(bool on) { fMapAhead = on; }

private:
    std::vector<std::unique_ptr<char16_t[]>> fChunks;
    size_t fCurrent = size_t(-1);   // the chunk small texts go to
    qsizetype fPos = 0;             // first free place in it
    qsizetype fUsed = 0;
    qsizetype fGarbage = 0;
    qsizetype fPendingChunk = -1;   // a chunk of its own made by Reserve for a long text
    bool fMapAhead = false;
};

// The rows of a store: Stride slots per row, row after row, without an allocation per row.
struct TRowData
{
    int Stride = 0;
    std::vector<quint64> Cells;
    std::vector<TSlot> Types;
    std::vector<quint64> Ids;
    TTextArena Texts;
    std::vector<QVariant> Boxes;
    std::vector<quint32> FreeBoxes;
    std::vector<quint64> BlankCells;
    std::vector<TSlot> BlankTypes;
    std::vector<QVariant> BlankBoxes;

    int Count() const { return int(Ids.size()); }
    size_t At(int row, int field) const { return size_t(row) * size_t(Stride) + size_t(field); }
    QVariant Get(int row, int field) const;
    TSlot Type(int row, int field) const { return Types[At(row, field)]; }
    quint64 Payload(int row, int field) const { return Cells[At(row, field)]; }
    // Stores a value in its stored form (the table converts before); frees what the slot held.
    void Set(int row, int field, const QVariant& v);
    void SetText(int row, int field, QStringView text);
    void SetSlot(int row, int field, TSlot type, quint64 payload)
    {
        Release(row, field);
        Types[At(row, field)] = type;
        Cells[At(row, field)] = payload;
    }
    bool SameText(int row, int field, const QVariant& v) const;
    void Release(int row, int field);
    int AppendRow(quint64 id);                    // every slot null
    // New rows start from a blank row (the fields' default values), set once.
    void SetBlank(const std::vector<QVariant>& values);
    int AppendBlank(quint64 id);
    void EraseRow(int row);
    void SetStride(int fields);                   // new fields null in every row
    void Clear();                                 // no rows; the stride stays
    void Reserve(size_t rows);
    // Packs the texts again when more than half of the arena is garbage.
    void MaybeCompact();
};

// A field name in lower case, the key of the name index. Plain ASCII names (nearly all) are folded
// here without Unicode tables, and one already in lower case is shared, not copied; any other name
// goes through QString::toLower, so both give the same key.
inline QString LowerFieldName(const QString& name)
{
    bool upper = false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 0x80)
            return name.toLower();
        upper = upper || (u >= u'A' && u <= u'Z');
    }
    if (!upper)
        return name;
    QString lower = name;
    for (QChar& c : lower)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(char16_t(c.unicode() + 32));
    return lower;
}

struct TRowStore
{
    std::deque<TFieldDef> Fields;           // deque: references handed out stay valid on AddField
    QHash<QString, int> FieldByLower;
    TRowData Data;
    quint64 NextId = 1;
    quint64 DataVersion = 1;                // bumped by every change of a value or a row
    quint64 StructureVersion = 1;           // bumped by every change of the field list
    std::vector<MemTable*> Cursors;
    // The values the last fill could not read, by row id and field: the answer's text and why.
    QHash<quint64, QHash<int, QString>> Unreadable;

    int FieldIndex(const QString& name) const;
};

namespace MemTableDetail {
// Maps fresh memory a large fill is about to write in one call rather than page by page.
void MapRoom(const void* from, size_t bytes);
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
// Currency::TryFromDouble's amount, without its text in between where one rounding gives the same.
std::optional<Currency> CurrencyFromReal(double value);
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
// The clock of a local date-time in one payload (Julian day and time of day), and back.
qint64 ClockPayload(qint64 julianDay, int msecsOfDay);
QDateTime FromClockPayload(quint64 payload);
// Whether the local clock times of a day map one to one onto moments (no change of the zone's offset
// that day), so that a date-time on it can be kept as its clock alone. The zone is read once and
// read again when a second has passed; the answer is kept per day.
bool CleanLocalDay(qint64 julianDay);
// Reads the zone again when TZ has changed or a second has passed (at the start of a fill, and for
// each date-time written on its own).
void RefreshLocalZone();
// "yyyy-MM-dd[(T| )HH:mm[:ss[.fff]]][Z]" read as a local clock; false for other forms (the caller then
// uses ParseIsoText or ParseDateTime).
bool ParseIsoClock(const char* s, qsizetype n, qint64& julianDay, int& msecsOfDay);
bool ParseIsoClock(const char16_t* s, qsizetype n, qint64& julianDay, int& msecsOfDay);
// Texts in order: by collation (then binary, for a total order), or binary with or without case.
int CompareTexts(QStringView a, QStringView b, bool collate, bool caseInsensitive);
// Order of two stored values of a field without making QVariants where the slots allow it.
int CompareSlots(const TRowData& da, int ra, const TRowData& db, int rb, int field, TFieldKind kind, bool collate,
                 bool caseInsensitive);
// The integer key of a stored slot of an integer-like kind; false for null.
bool IntKeyOfSlot(const TRowData& d, int row, int field, qint64& out);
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
        std::vector<int> Rows;
        // Integer keys: Rows in key order, each distinct key hashed to its run in Rows, so that a lookup
        // (a join's probe per row) is one or two reads instead of a binary search.
        struct THashed { qint64 Key = 0; int Begin = -1; int End = -1; };
        std::vector<THashed> Hashed;
        int HashShift = 64;
        void HashKeys(const std::vector<std::pair<qint64, int>>& sorted);
        // The run of rows whose key is key (empty when none).
        void KeyRun(qint64 key, const int*& begin, const int*& end) const;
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
    // Whether every view row is the store row of the same number (no filter, no order), so that a
    // reader may skip the view; known per view and data version.
    bool ViewIsStore();
    quint64 ViewIsStoreView = 0;
    quint64 ViewIsStoreData = 0;
    bool ViewIsStoreValue = false;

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

    // Replaces every row (data has one slot per field) and moves to the first row.
    void FillRows(TRowData&& data);
    std::vector<QVariant> NewRowValues() const;
};
