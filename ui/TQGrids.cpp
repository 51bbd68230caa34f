#include "ui/TQGrids.h"

// The grid itself: binding a table, rows and cells, clicks and keys. Its header and filters, cell
// painting, grouping and column widths each have a file of their own (TQGrids*.cpp).
#include "core/Logging.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScroller>

TTQGrid::TTQGrid(QWidget* parent) : QTableView(parent), fModel(new TMemTableModel(this))
{
    fHeader = new TTQGridHeader(this);
    setHorizontalHeader(fHeader);
    setModel(fModel);
    setItemDelegate(new TTQGridDelegate(this));

    // Large tables stay smooth: fixed row heights, nothing measured over all rows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(36);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->hide();
    fHeader->setSectionResizeMode(QHeaderView::Interactive);
    fHeader->setFixedHeight(36);   // the header row is a row of the default height

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAlternatingRowColors(true);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setShowGrid(true);
    QScroller::grabGesture(viewport(), QScroller::TouchGesture);   // finger scrolling on touch screens
    setProperty("styleLookup", QStringLiteral("gridstyle"));

    connect(fHeader, &QHeaderView::sectionResized, this, &TTQGrid::OnSectionResized);
    connect(fModel, &TMemTableModel::Reloaded, this, &TTQGrid::OnReloaded);
    connect(fModel, &TMemTableModel::TableGone, this, &TTQGrid::OnTableGone);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        const int row = index.row() + 1;
        if (fModel->IsGroupRow(index.row())) {
            SetGroupExpanded(row, !fModel->GroupExpanded(index.row()));
            return;
        }
        const QRect iconRect = TTQGridDelegate::IconRect(visualRect(index), index);
        if (!iconRect.isEmpty() && iconRect.contains(fLastReleasePos)) {
            fLastRowClicked = row;
            if (OnCellBitmapClick)
                OnCellBitmapClick(index.column(), row);
            return;
        }
        DoCellClick(index.column(), row);
    });
    ApplyStyle();
}

TTQGrid::~TTQGrid() = default;

void TTQGrid::BindGrid(MemTable* dataSet, TLoadAppSettings loader, TSaveAppSettings saver, const ArrayOfTFields& fields,
                       bool clearColumns, double minColumnWidth, bool stretchLastColumn, TRowCallback rowCallback,
                       double maxColumnWidth)
{
    fBindedDataSet = dataSet;
    fSaveAppSettings = std::move(saver);

    // Fields shown, in column order.
    QList<int> shown;
    if (dataSet) {
        if (fields.isEmpty()) {
            for (int i = 0; i < dataSet->FieldCount(); ++i)
                if (dataSet->FieldDef(i).Visible)
                    shown << i;
        } else {
            for (const QString& name : fields) {
                const int i = dataSet->FieldIndex(name);
                if (i >= 0)
                    shown << i;
                else
                    WriteToLog().Warn(QStringLiteral("Grid %1: no field \"%2\" to show").arg(objectName(), name));
            }
        }
    }

    // The layout is read once in the grid's life; later binds use the list every save refreshes.
    if (!fSettings && loader)
        fSettings = loader(objectName());

    const QHash<int, int> storedWidths = StoredWidths(dataSet, shown);

    const bool sameColumns = !clearColumns && shown == fFields && dataSet == fModel->Table();
    QHash<int, int> keptWidths;
    if (sameColumns)
        for (int field : std::as_const(fFields))
            if (const int c = fModel->ColumnOfField(field); c >= 0)
                keptWidths.insert(field, columnWidth(c));

    // Fill in table order, ungrouped and unsorted, so the row callback's row numbers are table rows;
    // sort and grouping come back afterwards.
    int sortField = -1;
    if (fSortColumn >= 0) {
        const int current = fModel->FieldOfColumn(fSortColumn);
        if (current >= 0 && shown.contains(current))
            sortField = current;
        else if (fSortColumn - fFixedColumns >= 0 && fSortColumn - fFixedColumns < shown.size())
            sortField = shown.at(fSortColumn - fFixedColumns);
    }
    const int groupField = shown.contains(fModel->GroupField()) ? fModel->GroupField() : -1;

    setUpdatesEnabled(false);
    fModel->SetSuspended(true);
    fModel->ClearOrdering();
    fModel->Bind(dataSet, shown, fFixedColumns);
    fFields = shown;
    if (clearColumns)
        fColumnMinWidths.clear();

    // Columns.
    fApplyingWidths = true;
    fColumnFields.clear();
    fFieldTags.clear();
    for (int c = 0; c < fFixedColumns; ++c)
        setColumnWidth(c, fColumnMinWidths.contains(-1 - c) ? qMax(20, fColumnMinWidths.value(-1 - c)) : 20);
    for (int i = 0; i < shown.size(); ++i) {
        const int field = shown.at(i);
        const TFieldDef& def = dataSet->FieldDef(field);
        // A stored width wins over the one the field's display width in characters gives.
        int width = int(minColumnWidth);
        const int display = storedWidths.contains(field) ? storedWidths.value(field) : NaturalColumnWidth(def);
        if (display > width)
            width = display;
        if (maxColumnWidth != -1 && maxColumnWidth < width)
            width = int(maxColumnWidth);
        if (sameColumns && keptWidths.contains(field))
            width = keptWidths.value(field);
        const int column = fFixedColumns + i;
        setColumnHidden(column, width <= 0);
        if (width > 0)
            setColumnWidth(column, width);
        const QString label = def.Label();
        if (std::none_of(fColumnFields.cbegin(), fColumnFields.cend(), [&](const auto& p) { return p.first == label; }))
            fColumnFields << qMakePair(label, field);
        fFieldTags.insert(field, def.Tag);
    }
    fApplyingWidths = false;

    int selectedSource = -1;
    if (dataSet && dataSet->Active()) {
        // The keys are read when first needed: a large table binds without walking every row.
        RebuildRowIds();
        if (HasLastKey())
            selectedSource = int(RowIds().indexOf(LastKeyValue.toLongLong()));
        if (rowCallback) {
            // The callback reads the table's current row: walk it.
            const int count = fModel->SourceRowCount();
            dataSet->DisableControls();
            const MemTable::TBookmark bookmark = dataSet->GetBookmark();
            dataSet->First();
            for (int r = 0; r < count && !dataSet->Eof(); ++r) {
                for (int f = 0; f < shown.size(); ++f)
                    rowCallback(r + 1);
                dataSet->Next();
            }
            if (bookmark != 0)
                dataSet->GotoBookmark(bookmark);
            dataSet->EnableControls();
        }
    }

    fModel->SetOrdering(sortField, fSortOrder, groupField);
    fModel->SetSuspended(false);
    if (sortField >= 0)
        fSortColumn = fModel->ColumnOfField(sortField);
    if (fSortColumn >= 0)
        fHeader->setSortIndicator(fSortColumn, fSortOrder);
    else
        fHeader->setSortIndicator(-1, Qt::AscendingOrder);
    fHeader->setStretchLastSection(stretchLastColumn && fModel->columnCount() > 0);
    AfterLayoutChange();

    if (dataSet && dataSet->Active()) {
        const int row = fModel->ModelRow(selectedSource);
        if (row >= 0) {
            selectRow(row);
            setCurrentIndex(fModel->index(row, qMax(0, currentIndex().column())));
            scrollTo(fModel->index(row, 0));
        } else {
            selectionModel()->clear();
        }
    }
    setUpdatesEnabled(true);
}

void TTQGrid::OnTableGone()
{
    // The bound table was destroyed: nothing of it is kept, so no click or key can reach it.
    fFields.clear();
    fColumnFields.clear();
    fFieldTags.clear();
    fRowIds.clear();
    fRowIdsValid = true;
    fSizedRows.clear();
    fLastRowClicked = -1;
    fSortColumn = -1;
    fSortOrder = Qt::AscendingOrder;
    fHeader->setSortIndicator(-1, Qt::AscendingOrder);
    clearSpans();
    selectionModel()->clear();
    viewport()->update();
}

void TTQGrid::OnReloaded()
{
    RebuildRowIds();
    AfterLayoutChange();
    SelectByLastKey(false);
}

void TTQGrid::RebuildRowIds()
{
    fRowIds.clear();
    fRowIdsValid = false;
}

const QList<qint64>& TTQGrid::RowIds() const
{
    if (fRowIdsValid)
        return fRowIds;
    fRowIdsValid = true;
    fRowIds.clear();
    MemTable* t = fModel->Table();
    if (!t || !t->Active() || t->FieldCount() == 0 || t->FieldDef(0).Name.isEmpty())
        return fRowIds;   // no key field: no keys
    const int count = fModel->SourceRowCount();
    fRowIds.reserve(count);
    for (int r = 0; r < count; ++r)
        fRowIds << t->ValueAt(r, 0).toLongLong();
    return fRowIds;
}

bool TTQGrid::HasLastKey() const
{
    // -1 is the value before any click: no row to look for.
    bool ok = false;
    const qint64 last = LastKeyValue.toLongLong(&ok);
    return ok && last != -1;
}

void TTQGrid::SelectByLastKey(bool scroll)
{
    const int source = HasLastKey() ? int(RowIds().indexOf(LastKeyValue.toLongLong())) : -1;
    const int row = fModel->ModelRow(source);
    if (row < 0) {
        selectionModel()->clear();
        return;
    }
    selectRow(row);
    if (scroll)
        scrollTo(fModel->index(row, 0));
}

void TTQGrid::AfterLayoutChange()
{
    clearSpans();
    const int columns = fModel->columnCount();
    if (fModel->GroupField() >= 0 && columns > 1)
        for (int r = 0; r < fModel->rowCount(); ++r)
            if (fModel->IsGroupRow(r))
                setSpan(r, 0, 1, columns);
    // The header view keeps its section sizes through a model reset: rows sized before go back to
    // the default first, or a height would stay on whatever row now sits there.
    QHeaderView* rows = verticalHeader();
    const int rowCount = fModel->rowCount();
    for (int row : std::as_const(fSizedRows))
        if (row < rowCount)
            rows->resizeSection(row, DefaultRowHeight());
    fSizedRows.clear();
    for (const auto& [row, height] : fModel->CustomRowHeights()) {
        rows->resizeSection(row, height);
        fSizedRows << row;
    }
}

void TTQGrid::DoCellClick(int column, int row)
{
    if (row < 1 || row > fModel->rowCount())
        return;   // no such row (any more)
    MemTable* t = fBindedDataSet;
    if (t && t->Active() && !RowIds().isEmpty()) {
        const int source = fModel->SourceRow(row - 1);
        if (source >= 0 && source < fRowIds.size()) {
            LastKeyValue = fRowIds.at(source);
            if (t->FieldCount() > 0 && !t->FieldDef(0).Name.isEmpty()) {
                // Locate with the stored value itself, so a text key finds its row too.
                const QVariant key = t->ValueAt(source, 0);
                t->First();
                t->Locate(t->FieldDef(0).Name, key);
            }
        }
    }
    fLastRowClicked = row;
    viewport()->update();
    if (OnCellClick)
        OnCellClick(column, row);
}

void TTQGrid::SelectCell(int column, int row)
{
    Q_UNUSED(column);
    fLastRowClicked = row;
}

void TTQGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        SelectCell(current.column(), current.row() + 1);
}

void TTQGrid::mouseReleaseEvent(QMouseEvent* e)
{
    fLastReleasePos = e->position().toPoint();
    QTableView::mouseReleaseEvent(e);
}

void TTQGrid::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        if (OnCellClick && fLastRowClicked >= 1 && fLastRowClicked <= fModel->rowCount())
            OnCellClick(0, fLastRowClicked);
        return;
    }
    QTableView::keyReleaseEvent(e);
}

// ---- cells and rows

int TTQGrid::RowCount() const
{
    return fModel->rowCount() + 1;
}

QString TTQGrid::Cells(int column, int row) const
{
    if (row == 0)
        return ColumnHeader(column);
    return fModel->CellText(row - 1, column);
}

void TTQGrid::SetCells(int column, int row, const QString& text)
{
    fModel->SetCellText(row - 1, column, text);
}

void TTQGrid::SetCellFontColor(int column, int row, const QColor& color)
{
    fModel->SetCellFontColor(row - 1, column, color);
}

void TTQGrid::SetCellColor(int column, int row, const QColor& color)
{
    fModel->SetCellColor(row - 1, column, color);
}

void TTQGrid::SetCellIcon(int column, int row, const QIcon& icon, Qt::Alignment alignment)
{
    fModel->SetCellIcon(row - 1, column, icon, alignment);
}

void TTQGrid::SetRowHeight(int row, int height)
{
    fModel->SetRowHeight(row - 1, height);
    if (row >= 1 && row - 1 < fModel->rowCount()) {
        verticalHeader()->resizeSection(row - 1, height > 0 ? height : DefaultRowHeight());
        fSizedRows << row - 1;
    }
}

int TTQGrid::RowHeight(int row) const
{
    return row >= 1 && row - 1 < fModel->rowCount() ? rowHeight(row - 1) : 0;
}

int TTQGrid::FocusedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? 0 : rows.first().row() + 1;
}

void TTQGrid::SetFocusedRow(int row)
{
    if (row < 1 || row - 1 >= fModel->rowCount()) {
        selectionModel()->clear();
        return;
    }
    selectRow(row - 1);
    scrollTo(fModel->index(row - 1, 0));
}

bool TTQGrid::IsGroupRow(int row) const
{
    return fModel->IsGroupRow(row - 1);
}

// ---- columns

int TTQGrid::ColumnCount() const
{
    return fModel->columnCount();
}

void TTQGrid::SetFixedColumns(int count)
{
    fFixedColumns = qMax(0, count);
    if (fModel->Table()) {
        fModel->Bind(fModel->Table(), fFields, fFixedColumns);
        AfterLayoutChange();
    }
}

int TTQGrid::ColumnTag(int column) const
{
    const int field = fModel->FieldOfColumn(column);
    return field >= 0 ? fFieldTags.value(field, 0) : 0;
}

QString TTQGrid::ColumnHeader(int column) const
{
    return fModel->HeaderText(column);
}

int TTQGrid::DefaultRowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void TTQGrid::SetDefaultRowHeight(int height)
{
    verticalHeader()->setDefaultSectionSize(height);
    fHeader->setFixedHeight(height);
    fModel->SetDefaultRowHeight(height);
}

