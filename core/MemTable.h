#pragma once
// MemTable: the in-memory dataset behind every data module, REST answer and grid.
// Rows live in a shared store; a table is a cursor over it with its own position, index order and
// filter. Cloned cursors share the store, so a row posted through one is seen by the others.
// Main thread only: a table and its clones are not safe to use from two threads at once.
//
// Values are stored in one type per kind (QString, int, qlonglong, uint, bool, double, Currency,
// QDateTime, QDate, QByteArray; null is an invalid QVariant); every write converts to it.
// AsString gives machine text: Currency and Float with a '.' ("12.5"), Boolean "True"/"False",
// date-times ISO 8601. Moving the cursor (First, Next, Locate, ...) posts a pending edit, as datasets do.
#include "core/Currency.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class MemTable;
struct TRowStore;

enum class TFieldKind { String, Integer, Int64, UInt32, Boolean, Float, Currency, DateTime, Date, Memo, Blob };
enum class TFieldSource { Data, Calculated, Lookup };
enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// Read access to one stored row, for filters, calculated fields and model code.
class TRecordView
{
public:
    TRecordView(const MemTable* table, int storeRow) : fTable(table), fStoreRow(storeRow) {}
    QVariant Value(const QString& fieldName) const;  // calculated and lookup fields included
    QVariant Value(int fieldIndex) const;
    QString AsString(const QString& fieldName) const;
    int AsInteger(const QString& fieldName) const;
    qint64 AsLargeInt(const QString& fieldName) const;
    bool AsBoolean(const QString& fieldName) const;
    double AsFloat(const QString& fieldName) const;
    Currency AsCurrency(const QString& fieldName) const;
    QDateTime AsDateTime(const QString& fieldName) const;
    bool IsNull(const QString& fieldName) const;
    int StoreRow() const { return fStoreRow; }
    const MemTable* Table() const { return fTable; }

private:
    const MemTable* fTable;
    int fStoreRow;
};

struct TFieldDef
{
    QString Name;
    TFieldKind Kind = TFieldKind::String;
    int Size = 0;                 // strings: the declared length (0: unlimited)
    QString DisplayLabel;         // empty: the name
    int DisplayWidth = 0;         // in characters; 0: default for the kind
    bool Visible = true;
    int Tag = 0;
    QString DisplayFormat;        // e.g. "#,##0.00", "dd-mm-yyyy hh:nn"
    QVariant DefaultValue;        // given to a new row by Append and by a JSON fill that lacks the member
    TFieldSource Source = TFieldSource::Data;
    // Calculated fields: computed from the row whenever read.
    std::function<QVariant(const TRecordView&)> Calc;
    // Lookup fields: the value of LookupResultField in LookupDataSet's row whose LookupKeyFields
    // equal this row's KeyFields (both ';'-separated lists).
    MemTable* LookupDataSet = nullptr;
    QString KeyFields;
    QString LookupKeyFields;
    QString LookupResultField;

    QString Label() const { return DisplayLabel.isEmpty() ? Name : DisplayLabel; }
};

// A field of the current row: `Table.FieldByName("Name").AsString()`.
class TField
{
public:
    TField(MemTable* table, int index) : fTable(table), fIndex(index) {}
    const TFieldDef& Def() const;
    QString FieldName() const { return Def().Name; }
    int Index() const { return fIndex; }

    QVariant Value() const;
    bool IsNull() const;
    QString AsString() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    quint32 AsUInt32() const;
    bool AsBoolean() const;
    double AsFloat() const;
    Currency AsCurrency() const;
    QDateTime AsDateTime() const;
    QDate AsDate() const;
    QByteArray AsBytes() const;

    // Setters need the table in edit or insert state (as with any dataset).
    void SetValue(const QVariant& v);
    void SetAsString(const QString& v) { SetValue(v); }
    void SetAsInteger(int v) { SetValue(v); }
    void SetAsLargeInt(qint64 v) { SetValue(v); }
    void SetAsBoolean(bool v) { SetValue(v); }
    void SetAsFloat(double v) { SetValue(v); }
    void SetAsCurrency(Currency v) { SetValue(QVariant::fromValue(v)); }
    void SetAsDateTime(const QDateTime& v) { SetValue(v); }
    void SetAsBytes(const QByteArray& v) { SetValue(v); }
    void Clear() { SetValue(QVariant()); }

private:
    MemTable* fTable;
    int fIndex;
};

struct TIndexField
{
    QString Name;
    bool Descending = false;
    bool CaseInsensitive = false;
};

// A value of an answer that does not fit its field (the text "onbekend" where an amount belongs), as a
// fill that marks such values found it: the answer's row (0-based), the field, the value as the answer
// wrote it (cut short) and why it does not fit.
struct TUnreadableValue
{
    int Row = 0;
    QString Field;
    QString Raw;
    QString Why;
    // "veld kasEind, rij 2: "onbekend" (geen bedrag)"
    QString Text() const;
};

struct TLocateOptions
{
    bool CaseInsensitive = false;
    bool PartialKey = false;
};

class MemTable : public QObject
{
    Q_OBJECT
public:
    explicit MemTable(QObject* parent = nullptr);
    ~MemTable() override;

    // ---- structure
    void AddField(const TFieldDef& def);   // only while closed
    TFieldDef& AddField(const QString& name, TFieldKind kind, int size = 0);
    void ClearFields();
    int FieldCount() const;
    const TFieldDef& FieldDef(int index) const;
    TFieldDef& FieldDef(int index);
    int FieldIndex(const QString& name) const;  // -1 when absent; case-insensitive
    TField FieldByName(const QString& name);    // throws std::out_of_range when absent
    TField Field(int index) { return TField(this, index); }
    bool HasField(const QString& name) const { return FieldIndex(name) >= 0; }

    // ---- state
    void Open();      // with no fields defined, fields come from the first fill
    // Cancels a pending edit. The table that made the store drops its rows (its clones then read
    // none); closing a clone only closes that cursor.
    void Close();
    bool Active() const;
    TDataSetState State() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    void EmptyDataSet();
    QString Name() const { return objectName(); }

    // ---- rows in view order (after filter and index)
    int RecordCount() const;
    int RecNo() const;          // 0-based position in view order; -1 when empty
    void SetRecNo(int row);
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const;
    bool Bof() const;
    TRecordView Record(int viewRow) const;   // any row without moving the cursor
    TRecordView Current() const;
    QVariant ValueAt(int viewRow, int fieldIndex) const;

    // ---- editing
    void Append();          // throws std::logic_error on a closed table
    void Insert() { Append(); }
    void Edit();            // on an empty table: Append
    void Post();            // BeforePost may throw to refuse the row (the edit stays open)
    void Cancel();
    void Delete();          // the next row becomes current; in insert state: Cancel
    std::function<void(MemTable&)> BeforePost;
    std::function<void(MemTable&)> AfterPost;
    // Appends a whole row at once: values by field name (missing fields stay null).
    void AppendRecord(const QVariantMap& values);

    // ---- searching
    bool Locate(const QString& keyFields, const QVariantList& values, TLocateOptions options = {});
    bool Locate(const QString& keyField, const QVariant& value, TLocateOptions options = {})
    {
        return Locate(keyField, QVariantList{value}, options);
    }
    QVariant Lookup(const QString& keyFields, const QVariantList& values, const QString& resultField) const;

    // ---- order and filter
    void SetIndexFieldNames(const QString& fields);   // "A;B" ascending; "A:D" descending
    void SetIndex(const std::vector<TIndexField>& fields);
    QString IndexFieldNames() const;
    // The filter predicate and the record filter both apply only while Filtered is on (a row must
    // pass both), as with a dataset's Filter and OnFilterRecord. The cursor stays on its row when
    // that row still passes. A filter is not re-run by itself when something it reads elsewhere
    // changes: call Refresh.
    void SetFilter(const QString& text, std::function<bool(const TRecordView&)> predicate);
    QString FilterText() const;
    void SetFiltered(bool on);
    bool Filtered() const;
    void SetRecordFilter(std::function<bool(const TRecordView&)> onFilterRecord);
    void Refresh();   // re-apply filter and order (after something a filter reads has changed)

    // ---- cursors, bookmarks, controls
    // A new cursor on the same rows, starting with this table's index and filters (its own from then on).
    std::unique_ptr<MemTable> CloneCursor(QObject* parent = nullptr);
    // This table now shares source's rows (open when source is), keeping its own index and filters.
    void CloneCursorFrom(MemTable& source);
    using TBookmark = quint64;
    TBookmark GetBookmark() const;            // 0 when no current row
    bool GotoBookmark(TBookmark bookmark);
    bool BookmarkValid(TBookmark bookmark) const;
    // Nested. While disabled, Refilled, RowChanged, CurrentChanged and StateChanged are held back;
    // the last EnableControls sends one Refilled (if data changed) and one CurrentChanged.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const;

    // ---- data exchange
    // Appends source's rows as its cursor sees them (filtered, in order), fields matched by name,
    // without the post hooks. withStructure first takes over source's fields (dropping own rows).
    void CopyDataSet(const MemTable& source, bool withStructure = false);
    // Fills from a JSON answer: the array (or single object) found at rootElement, dotted paths allowed,
    // member names matched without regard to case. An empty root means the document itself.
    // A missing root gives an open, empty table. The fill is strict: unreadable JSON, or a value that
    // does not fit its field (a number past an Integer field, "abc" into an Integer field, "12,50 EUR"
    // into a Currency field, an amount past the money range), fails it with the reason in error (the
    // table, field and row named for a value) and leaves the table as it was. Without fields, fields are
    // made from the first object's members (kinds wide enough for every row; decimal numbers as exact
    // Currency; nested objects and arrays as Memo holding their JSON). Numbers are read from their own
    // text, so 12.3456 stays exactly 12.3456; money text is read with '.' as the decimal separator.
    // Given `unreadable`, a value that does not fit its field does not fail the fill: it is left empty,
    // listed there and marked in the table (UnreadableValueAt) until the next fill; the rest is read.
    bool LoadFromJson(const QByteArray& json, const QString& rootElement = {}, QString* error = nullptr,
                      QList<TUnreadableValue>* unreadable = nullptr);
    // What the last fill could not read in this cell (the answer's text and why), for a view to mark it;
    // empty when the cell was read, or holds a value again since.
    QString UnreadableValueAt(int viewRow, int fieldIndex) const;
    bool HasUnreadableValues() const;
    bool LoadFromJsonValue(const QJsonValue& document, const QString& rootElement = {}, QString* error = nullptr);
    // Every row in view order, data fields only; Currency written from its exact text.
    QByteArray ToJson() const;
    QJsonArray ToJsonArray() const;   // every row in view order, data fields only

signals:
    void Refilled();                // the rows or their order changed wholesale: views reset
    void RowChanged(int viewRow);   // one row's values were posted
    void CurrentChanged(int viewRow);
    void StateChanged(TDataSetState state);
    void ControlsEnabledChanged(bool enabled);

public:
    struct TImpl;   // the inside, in MemTablePrivate.h

protected:
    friend class TField;
    friend class TRecordView;
    friend class TLocalSql;
    std::unique_ptr<TImpl> d;
};

// A date-time of an answer read as a fill reads it into a DateTime field: ISO 8601 with or without
// seconds, the venue's local clock (a trailing "Z" is its habit, not UTC). Invalid when it is no text or
// reads as no date-time.
QDateTime AnswerDateTime(const QJsonValue& value);

// Walks with the table's controls disabled and the position restored afterwards, also when proc throws.
namespace uDataHelper {
void OperateDataSet(MemTable& table, const std::function<void()>& proc);
void OperateDataSetRow(MemTable& table, const std::function<void()>& proc);
} // namespace uDataHelper

struct TZKDataSetHelper
{
    static bool IsEmptyOrNotActive(const MemTable& table) { return !table.Active() || table.IsEmpty(); }
};

// True for a table that exists, is open and holds a row.
inline bool HasRow(const MemTable* table) { return table && !TZKDataSetHelper::IsEmptyOrNotActive(*table); }

// The back end answers "nothing found" with a row whose id is 0. True for such a row (in view order); an
// id its fill could not read is no 0, and the row stays with what else was read of it.
inline bool IsNothingFoundRow(const MemTable* table, int row, const QString& idField)
{
    if (!HasRow(table) || row < 0 || row >= table->RecordCount())
        return false;
    const int field = table->FieldIndex(idField);
    return field >= 0 && table->UnreadableValueAt(row, field).isEmpty() && table->ValueAt(row, field).toLongLong() == 0;
}
