#pragma once
// TMemTableModel: the grid's model over a MemTable. It reads the table's rows in view order when a
// cell is painted (nothing is copied up front), keeps its own display order on top of them (sorted
// on raw keys, filtered per column, optionally grouped under header rows) and carries per-cell
// decorations that a grid's row callback sets (text, font colour, icon, row height).
#include "core/Currency.h"
#include "core/MemTable.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QSet>
#include <optional>
#include <vector>

// The program's display forms and raw sort keys of money and dates.
namespace TGridFormat {
// Delphi-style date/time format ("ddd dd-mm-yy t", "dd-mm-yyyy hh:nn") with Dutch day and month names.
QString FormatDateTime(const QString& format, const QDateTime& value);
QString MoneyText(Currency value);
qint64 MoneyKey(Currency value);               // cents, halves to the even neighbour
qint64 DateTimeKey(const QDateTime& value);    // thousandths of a day since 30-12-1899, halves to even
qint64 DateKey(const QDate& value);            // days since 30-12-1899
inline const QString DefaultDateTimeFormat = QStringLiteral("ddd dd-mm-yy t");
inline const QString DefaultDateFormat = QStringLiteral("ddd dd-mm-yy");
// Text and raw key of one value of a field as the grid shows and sorts it.
QString CellText(const TFieldDef& def, const QVariant& value);
bool IsRawKind(TFieldKind kind);   // money, date-time, date: sorted on an integer key
std::optional<qint64> RawKey(TFieldKind kind, const QVariant& value);
} // namespace TGridFormat

class TMemTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int RawKeyRole = Qt::UserRole + 1;
    static constexpr int GroupRowRole = Qt::UserRole + 2;
    static constexpr int IconAlignmentRole = Qt::UserRole + 3;
    // Header data: the alignment of the column's cells (the header text itself is always leading).
    static constexpr int DataAlignmentRole = Qt::UserRole + 4;

    struct TCellLook
    {
        std::optional<QString> Text;
        QColor FontColor;
        QColor Color;   // the cell's background
        QIcon Icon;
        Qt::Alignment IconAlignment = Qt::AlignRight | Qt::AlignVCenter;
    };

    explicit TMemTableModel(QObject* parent = nullptr);

    // Shows `fields` (indexes into the table's fields) after `fixedColumns` empty columns. Sort,
    // group and collapsed groups are kept; filters and cell looks start afresh.
    void Bind(MemTable* table, const QList<int>& fields, int fixedColumns);
    MemTable* Table() const { return fTable; }
    // Re-reads the rows (after the table changed wholesale); keeps sort, filters and grouping.
    void Reload();
    // Sets sort and grouping at once (one rebuild, none when they stay as they are); field -1 for none.
    void SetOrdering(int sortField, Qt::SortOrder order, int groupField);
    // Drops sort and grouping without re-reading the rows: for just before a Bind, which reads them.
    void ClearOrdering();
    // While suspended, table signals only mark the model stale.
    void SetSuspended(bool on);

    int FixedColumns() const { return fFixed; }
    // Field index shown in a model column; -1 for fixed columns and out of range.
    int FieldOfColumn(int column) const;
    int ColumnOfField(int field) const;   // -1 when not shown (or grouped away)
    const QList<int>& Fields() const { return fFields; }

    // Rows: model rows are display rows (group header rows included).
    int SourceRow(int modelRow) const;   // table view row; -1 for group rows and out of range
    int ModelRow(int sourceRow) const;   // -1 when hidden or absent
    bool IsGroupRow(int modelRow) const;
    int SourceRowCount() const { return fSourceCount; }

    // Sorting on a model column (raw keys for money and dates, case-insensitive text for strings).
    void Sort(int column, Qt::SortOrder order);
    void ClearSort();
    int SortField() const { return fSortField; }
    Qt::SortOrder SortOrder() const { return fSortOrder; }

    // Column filter: only rows whose cell text equals `value`; nullopt removes it.
    void SetColumnFilter(int column, const std::optional<QString>& value);
    std::optional<QString> ColumnFilter(int column) const;
    void ClearFilters();
    QStringList DistinctTexts(int column) const;

    // Grouping on a field column: it leaves the columns and heads runs of equal values.
    void SetGroupColumn(int column);   // -1 ungroups
    int GroupField() const { return fGroupField; }
    void SetGroupExpanded(int modelRow, bool expanded);
    bool GroupExpanded(int modelRow) const;
    void SetAllGroupsExpanded(bool expanded);
    // Appended to a group row's text with a blank, "%d" standing for the group's row count ("(%d)");
    // empty: the text alone.
    void SetGroupCountFormat(const QString& format) { fGroupCountFormat = format; }
    QString GroupCountFormat() const { return fGroupCountFormat; }

    // Looks per cell, bound to the row's data (they follow it through sorting).
    void SetCellText(int modelRow, int column, const QString& text);
    void SetCellFontColor(int modelRow, int column, const QColor& color);
    void SetCellColor(int modelRow, int column, const QColor& color);
    void SetCellIcon(int modelRow, int column, const QIcon& icon, Qt::Alignment alignment);
    void SetRowHeight(int modelRow, int height);
    int RowHeight(int modelRow) const;   // 0: the default
    QList<QPair<int, int>> CustomRowHeights() const;   // (model row, height)
    void SetDefaultRowHeight(int height) { fDefaultRowHeight = height; }

    QString HeaderText(int column) const;
    QString CellText(int modelRow, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The rows were re-read from the table (not sent by Bind).
    void Reloaded();
    // The bound table was destroyed: the model is empty, without rows or columns.
    void TableGone();

private:
    struct TDisplayRow { int Source; int Group; };
    struct TGroup { QString Text; int First; int Count; };
    void ConnectTable();
    void Rebuild();
    void OnTableChanged();
    void OnTableDestroyed();
    bool SourceValid(int source) const;
    int SlotOf(int column) const;   // stable identity of a column for cell looks
    TCellLook* LookFor(int modelRow, int column, bool create);
    const TCellLook* LookFor(int source, int slot) const;
    QString SourceText(int source, int field) const;
    Qt::Alignment FieldAlignment(int field) const;

    QPointer<MemTable> fTable;
    QList<QMetaObject::Connection> fConnections;
    QList<int> fFields;
    QList<int> fColumns;      // fFields without the group field
    int fFixed = 0;
    int fSourceCount = 0;
    std::vector<TDisplayRow> fRows;
    std::vector<int> fModelRowOfSource;
    std::vector<TGroup> fGroups;
    QSet<QString> fCollapsed;
    int fSortField = -1;
    Qt::SortOrder fSortOrder = Qt::AscendingOrder;
    int fGroupField = -1;
    QHash<int, QString> fFilters;   // field -> accepted text
    QHash<QPair<int, int>, TCellLook> fLooks;   // (source row, slot)
    QHash<int, int> fRowHeights;               // source row -> height
    int fDefaultRowHeight = 36;
    QString fGroupCountFormat;
    bool fSuspended = false;
    bool fStale = false;
};
