#pragma once
#include "ui/ElidedLabel.h"
// TTQGrid: the program's grid for memory tables. One column per field after the fixed columns,
// money and dates in the program's display forms but sorted on raw keys, a three-step header sort,
// the selection kept by the key of the first field across refills, a click that moves the table to
// the clicked row, and column widths remembered per grid through a loader and a saver.
// Grid rows count as the original grid counted them: row 0 is the header, data rows start at 1.
#include "core/MemTable.h"
#include "ui/MemTableModel.h"

#include "core/AppSetting.h"

#include <QColor>
#include <QHeaderView>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <optional>

class QMenu;
class QMimeData;


// Field names; empty means every visible field of the table.
using ArrayOfTFields = QStringList;

class TTQGrid;

// Header of the grid: a filter button on filterable columns and a drag handle for the group bar.
class TTQGridHeader : public QHeaderView, public TCutText
{
    Q_OBJECT
public:
    explicit TTQGridHeader(TTQGrid* grid);
    QRect FilterButtonRect(int logicalIndex) const;
    // A caption cut to its section shows whole where the pointer rests on it.
    QString CutWhole() const override { return {}; }
    QString CutWholeOf(QPoint pos) const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    friend class TTQGrid;
    bool NearSectionEdge(const QPoint& pos) const;
    // The room a section's caption is drawn in (beside its sort mark and filter button).
    QRect CaptionRect(const QRect& section, int logicalIndex) const;
    TTQGrid* fGrid;
    QPoint fPressPos;
    int fPressSection = -1;
    bool fPressOnFilter = false;
    bool fMaybeResize = false;
};

// Draws a cell's icon at its own size and alignment beside the text.
class TTQGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    static QRect IconRect(const QRect& cell, const QModelIndex& index);
    // The text a cell shows: whole where it fits in the part of the cell in view, else its start
    // ending in "…".
    static QString ShownText(const QAbstractItemView* view, const QModelIndex& index);
};

class TTQGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TTQGrid(QWidget* parent = nullptr);
    ~TTQGrid() override;

    using TRowCallback = std::function<void(int row)>;
    using TCellEvent = std::function<void(int column, int row)>;

    // Fills the grid from dataSet; the first bind with a loader reads the stored layout of this
    // grid (by objectName). maxColumnWidth -1: no maximum.
    void BindGrid(MemTable* dataSet, TLoadAppSettings loader, TSaveAppSettings saver, const ArrayOfTFields& fields,
                  bool clearColumns, double minColumnWidth, bool stretchLastColumn, TRowCallback rowCallback = {},
                  double maxColumnWidth = -1);
    // Writes the current column widths through the saver.
    void DoSaveAppSettings();

    QVariant LastKeyValue = -1;              // key of the last clicked row
    // The table of the last bind; none once that table has been destroyed (the grid is then empty).
    MemTable* BindedDataSet() const { return fBindedDataSet.data(); }
    QColor DefaultGridCellColor = QColor::fromRgba(0xFF808080);
    QColor GridCellColor = QColor::fromRgba(0xFF808080);
    QColor DefaultGridBorderColor = QColor::fromRgba(0xFF808080);
    QColor GridBorderColor = QColor::fromRgba(0xFF808080);

    // Events of the form: a row was clicked (also Enter on the last row), a cell's icon was clicked.
    TCellEvent OnCellClick;
    TCellEvent OnCellBitmapClick;

    // ---- cells and rows (grid rows: 0 header, data from 1)
    int RowCount() const;                  // header row included
    QString Cells(int column, int row) const;
    void SetCells(int column, int row, const QString& text);
    void SetCellFontColor(int column, int row, const QColor& color);
    void SetCellColor(int column, int row, const QColor& color);   // the cell's background
    void SetCellIcon(int column, int row, const QIcon& icon, Qt::Alignment alignment);
    void SetRowHeight(int row, int height);
    int RowHeight(int row) const;
    int FocusedRow() const;                // 0 when no data row is selected
    void SetFocusedRow(int row);           // 0 clears the selection
    bool IsGroupRow(int row) const;

    // ---- columns (fixed columns first)
    int ColumnCount() const;
    int FixedColumns() const { return fFixedColumns; }
    void SetFixedColumns(int count);
    int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    int ColumnMinWidth(int column) const;
    // The width a field's display width in characters gives (the kind's default for 0), in this
    // grid's font, and never less than its header label needs.
    int NaturalColumnWidth(const TFieldDef& def) const;
    // The width that shows a column's header and every one of its cells whole, in this grid's fonts.
    int ContentWidth(int column) const;
    void SetColumnMinWidth(int column, int width);
    int ColumnTag(int column) const;
    QString ColumnHeader(int column) const;
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int height);

    // ---- sorting: column -1 is unsorted
    int SortColumn() const;
    Qt::SortOrder SortDirection() const { return fSortOrder; }
    void SetSortColumn(int column, Qt::SortOrder order = Qt::AscendingOrder);
    // Whether a header click sorts (a category list keeps the back end's order).
    bool HeaderSorting() const { return fHeaderSorting; }
    void SetHeaderSorting(bool on) { fHeaderSorting = on; }
    void DoSortClick(int column);
    void DoCellSortClick(int column, Qt::SortOrder order);

    // ---- filter drop-downs in the header
    bool FilterDropDown() const { return fFilterDropDown; }
    void SetFilterDropDown(bool on);
    bool HasFilterButton(int column) const;
    QStringList FilterValues(int column) const;
    void SetColumnFilter(int column, const std::optional<QString>& value);
    void ShowFilterDropDown(int column);
    inline static const QString FilterAllText = QStringLiteral("(Alles)");

    // ---- grouping: the group bar takes the column drag from the header
    static const QString ColumnDragMimeType;
    QMimeData* ColumnDragMimeData(int column) const;   // null for a column without drag handle
    static bool ReadColumnDrag(const QMimeData* mime, int* column, QString* headerText);
    void GroupColumn(int column);   // the column leaves the columns and heads its groups
    void UnGroup();
    bool Grouped() const { return fModel->GroupField() >= 0; }
    void CollapseAll() { fModel->SetAllGroupsExpanded(false); AfterLayoutChange(); }
    void ExpandAll() { fModel->SetAllGroupsExpanded(true); AfterLayoutChange(); }
    void SetGroupExpanded(int row, bool expanded);
    void SetGroupCountFormat(const QString& format) { fModel->SetGroupCountFormat(format); }

    // ---- hooks kept from the original grid
    void DoCellClick(int column, int row);
    void SelectCell(int column, int row);
    void DoColumnSized(int column, int width);
    void ApplyStyle();

    TMemTableModel* Model() const { return fModel; }

    // A line the grid shows in place of rows while it has none (what was looked for and found
    // nothing); empty shows a bare grid.
    void SetEmptyText(const QString& text);
    QString EmptyText() const { return fEmptyText; }
    bool EmptyTextShown() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    friend class TTQGridHeader;
    void AfterLayoutChange();
    void SelectByLastKey(bool scroll);
    QHash<int, int> WidthsByField() const;   // field -> width of the columns shown now
    void ApplyWidthsByField(const QHash<int, int>& widths);
    void RebuildRowIds();
    void OnReloaded();
    void OnTableGone();
    QHash<int, int> StoredWidths(const MemTable* dataSet, const QList<int>& fields) const;
    void OnSectionResized(int logicalIndex, int oldSize, int newSize);
    void EnforceMinWidth(int column);
    void OnHeaderResizeEnded();

    TMemTableModel* fModel;
    TTQGridHeader* fHeader;
    QPointer<MemTable> fBindedDataSet;
    QList<int> fFields;                          // field indexes shown
    QList<QPair<QString, int>> fColumnFields;    // header text -> field (first column per text)
    std::optional<TAppSettingList> fSettings;
    // Key (first field) per table row, read on first use after each refill.
    const QList<qint64>& RowIds() const;
    bool HasLastKey() const;
    mutable QList<qint64> fRowIds;
    mutable bool fRowIdsValid = false;
    int fLastRowClicked = -1;
    TSaveAppSettings fSaveAppSettings;
    int fFixedColumns = 0;
    QHash<int, int> fColumnMinWidths;   // by field index; fixed columns by -1 - column
    QHash<int, int> fFieldTags;
    bool fFilterDropDown = true;
    bool fApplyingWidths = false;
    QMenu* fFilterMenu = nullptr;
    int fSortColumn = -1;
    bool fHeaderSorting = true;
    Qt::SortOrder fSortOrder = Qt::AscendingOrder;
    QString fEmptyText;
    QPoint fLastReleasePos;
    int fResizedColumn = -1;
    QList<int> fSizedRows;   // view rows last given a height of their own
    int fGroupedWidth = 0;   // width the grouped column had before it left the columns
};
