/*
 * Shows a bound MemTable in a table view through a TMemTableModel and adds sorting, per-column
 * filter menus, grouping by a dragged column, icon cells and column widths that persist. TTQGrid
 * owns the model, a TTQGridHeader and a TTQGridDelegate; the header turns presses into filter
 * menus, resizes, sort clicks or column drags, and the delegate paints group rows and icon cells.
 * BindGrid fills the model, applies stored or kept widths, builds the list of row keys and
 * restores the selection from LastKeyValue. The public row numbers are 1-based, with row 0
 * standing for the header. After any sort, filter, group or reload, AfterLayoutChange redoes the
 * spans and row heights.
 */
#include "ui/TQGrids.h"

#include "core/Helpers.h"
#include "core/Logging.h"
#include "core/uDmHelper.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScroller>
#include <cmath>

namespace {

// Built once, on first use: the program locale with group separators turned off, so a width such
// as 1200 is written without a thousands mark and reads back the same way.
const QLocale& Dutch()
{
    static const QLocale locale = [] {
        QLocale l = Helpers::ProgramLocale();
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    return locale;
}

// A width as the layout file keeps it: a float in the program's (Dutch) number format.
QString WidthText(int width)
{
    // With 'g' and 15 digits, a whole width such as 120 is written as "120", with no decimal part.
    return Dutch().toString(double(width), 'g', 15);
}

// Tries the program locale first and then the C locale, so a width written with either locale's
// decimal mark still parses; text that is surrounded by blanks is trimmed, and text that parses in
// neither locale gives nullopt.
std::optional<double> ReadWidth(const QString& text)
{
    bool ok = false;
    double v = Dutch().toDouble(text.trimmed(), &ok);
    if (!ok)
        v = QLocale::c().toDouble(text.trimmed(), &ok);
    // Rejects infinity and NaN even when the text parsed, so a stored width is always a finite
    // number before BindGrid rounds it.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

// The format the header's column drag carries and that ReadColumnDrag checks; its payload is the
// column number and the header text, separated by a newline.
const QString TTQGrid::ColumnDragMimeType = QStringLiteral("application/x-tillora-grid-column");

// ---------------------------------------------------------------------------- header

TTQGridHeader::TTQGridHeader(TTQGrid* grid) : QHeaderView(Qt::Horizontal, grid), fGrid(grid)
{
    // Sections can be clicked but are not highlighted, and can shrink to 1 pixel so narrow stored
    // widths survive. The sort indicator starts on no section (-1).
    setSectionsClickable(true);
    setHighlightSections(false);
    setMinimumSectionSize(1);
    setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    setSortIndicatorShown(true);
    setSortIndicator(-1, Qt::AscendingOrder);
}

// A square of side up to 18 (the header height minus 4), placed 4 px in from the section's right
// edge and centred vertically, in viewport coordinates. It is empty when the section is narrower
// than side + 24; with the 36 px header the side is 18, so the section needs at least 42 px.
QRect TTQGridHeader::FilterButtonRect(int logicalIndex) const
{
    const int x = sectionViewportPosition(logicalIndex);
    const int w = sectionSize(logicalIndex);
    const int side = qMin(18, height() - 4);
    if (w < side + 24)
        return {};
    return QRect(x + w - side - 4, (height() - side) / 2, side, side);
}

void TTQGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // Drawn here rather than by the platform style, so the header takes the colours the style book
    // gives the grid (a light platform header under light text is unreadable in the dark book).
    const QPalette& pal = fGrid->palette();
    QStyleOptionViewItem viewOpt;
    viewOpt.initFrom(fGrid);
    // The grid-line colour comes from the style's table hint, so the header's lines match the
    // lines between the cells.
    const QColor line = QColor::fromRgba(QRgb(fGrid->style()->styleHint(QStyle::SH_Table_GridLineColor, &viewOpt, fGrid)));
    painter->save();
    painter->fillRect(rect, pal.color(QPalette::AlternateBase));
    painter->setPen(line);
    // Only the right and bottom edges are drawn; the left edge is the right line of the section
    // before it.
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());

    QRect textRect = rect.adjusted(6, 0, -6, 0);
    const bool filterButton = fGrid->HasFilterButton(logicalIndex);
    const QRect filterRect = filterButton ? FilterButtonRect(logicalIndex) : QRect();
    // The caption stops 4 px short of the filter button.
    if (!filterRect.isEmpty())
        textRect.setRight(filterRect.left() - 4);
    const QColor text = pal.color(QPalette::Text);
    // The sort mark is only drawn when the text room is wider than 16 px, and it then takes 14 px
    // off the room left for the caption.
    if (sortIndicatorSection() == logicalIndex && textRect.width() > 16) {
        // The sort mark: a small triangle at the end of the text room.
        const QPointF c(textRect.right() - 5, rect.center().y() + 0.5);
        QPolygonF arrow;
        if (sortIndicatorOrder() == Qt::AscendingOrder)
            arrow << QPointF(c.x() - 4, c.y() + 2) << QPointF(c.x() + 4, c.y() + 2) << QPointF(c.x(), c.y() - 3);
        else
            arrow << QPointF(c.x() - 4, c.y() - 2) << QPointF(c.x() + 4, c.y() - 2) << QPointF(c.x(), c.y() + 3);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(text);
        painter->drawPolygon(arrow);
        textRect.setRight(textRect.right() - 14);
    }
    // The caption is never bold, whatever font the header has.
    QFont f = font();
    f.setBold(false);
    painter->setFont(f);
    painter->setPen(text);
    // Right-aligned data keep a right-aligned header only while there is no filter button at its end.
    Qt::Alignment align = Qt::AlignLeading;
    // The caption is right-aligned only when filter drop-downs are off and the model reports
    // trailing alignment for the column's data.
    if (!fGrid->FilterDropDown()
        && (fGrid->Model()->headerData(logicalIndex, Qt::Horizontal, TMemTableModel::DataAlignmentRole).toInt() & Qt::AlignTrailing))
        align = Qt::AlignTrailing;
    // A caption too long for its room is elided at the right; qMax keeps a negative room at 0.
    painter->drawText(textRect, align | Qt::AlignVCenter,
                      QFontMetrics(f).elidedText(fGrid->ColumnHeader(logicalIndex), Qt::ElideRight, qMax(0, textRect.width())));

    if (!filterRect.isEmpty()) {
        // A filtered column's button is filled with the highlight colour and its arrow drawn in
        // the highlighted-text colour, so filtered columns stand out.
        const bool filtered = fGrid->fModel->ColumnFilter(logicalIndex).has_value();
        if (filtered)
            painter->fillRect(filterRect, pal.color(QPalette::Highlight));
        const QPointF c = QRectF(filterRect).center();
        QPolygonF arrow;
        arrow << QPointF(c.x() - 4, c.y() - 2) << QPointF(c.x() + 4, c.y() - 2) << QPointF(c.x(), c.y() + 3);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(filtered ? pal.color(QPalette::HighlightedText) : text);
        painter->drawPolygon(arrow);
    }
    painter->restore();
}

// True within the style's grip margin plus 1 of a section's right edge, or of its left edge unless
// it is the first visual section, whose left edge has no section before it to resize.
bool TTQGridHeader::NearSectionEdge(const QPoint& pos) const
{
    const int section = logicalIndexAt(pos);
    if (section < 0)
        return false;
    const int margin = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this) + 1;
    const int left = sectionViewportPosition(section);
    const int right = left + sectionSize(section);
    return pos.x() >= right - margin || (visualIndex(section) > 0 && pos.x() <= left + margin);
}

// Sorts out which gesture a left press starts. A press on a filter button opens the menu and goes
// no further. A press near an edge goes to QHeaderView for a resize and sets fMaybeResize. Any
// other press only records its section, and the base class never sees it, so its own sorting and
// section moving never start.
void TTQGridHeader::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    fPressPos = pos;
    fPressSection = -1;
    fMaybeResize = false;
    // Other buttons go straight to the base class; the state reset above means a later release
    // will not sort.
    if (e->button() != Qt::LeftButton) {
        QHeaderView::mousePressEvent(e);
        return;
    }
    const int section = logicalIndexAt(pos);
    if (section >= 0 && fGrid->HasFilterButton(section) && FilterButtonRect(section).contains(pos)) {
        fGrid->ShowFilterDropDown(section);
        return;
    }
    if (NearSectionEdge(pos)) {
        fMaybeResize = true;
        QHeaderView::mousePressEvent(e);
        return;
    }
    // Sorting and the group drag are ours; the header view only resizes.
    fPressSection = section;
}

// Resizes, and moves without the left button held, belong to the base class. Otherwise, once the
// pointer has moved startDragDistance from the press, a column drag starts. fPressSection is
// cleared first, so the release that ends the drag does not also sort.
void TTQGridHeader::mouseMoveEvent(QMouseEvent* e)
{
    if (fMaybeResize || !(e->buttons() & Qt::LeftButton)) {
        QHeaderView::mouseMoveEvent(e);
        return;
    }
    if (fPressSection < 0)
        return;
    if ((e->position().toPoint() - fPressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    // Columns without a field, or whose tag is -1, give no mime data and so start no drag.
    QMimeData* mime = fGrid->ColumnDragMimeData(fPressSection);
    fPressSection = -1;
    if (!mime)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The drag picture is 120 px wide and as high as the header, showing the caption on the button
    // colour.
    const QRect r(sectionViewportPosition(logicalIndexAt(fPressPos)), 0, 120, height());
    QPixmap pm(r.size());
    pm.fill(palette().button().color());
    QPainter p(&pm);
    p.drawText(pm.rect().adjusted(4, 0, -4, 0), Qt::AlignLeading | Qt::AlignVCenter, mime->text());
    p.end();
    drag->setPixmap(pm);
    // exec runs until the drop, with the link action as the default.
    drag->exec(Qt::LinkAction | Qt::CopyAction | Qt::MoveAction, Qt::LinkAction);
}

void TTQGridHeader::mouseReleaseEvent(QMouseEvent* e)
{
    // A resize ends with the base class's handling and then OnHeaderResizeEnded, which saves the
    // width once per drag.
    if (fMaybeResize) {
        QHeaderView::mouseReleaseEvent(e);
        fMaybeResize = false;
        fGrid->OnHeaderResizeEnded();
        return;
    }
    const int section = logicalIndexAt(e->position().toPoint());
    // A sort click needs the press and the release on the same section, with no drag started in
    // between.
    if (e->button() == Qt::LeftButton && fPressSection >= 0 && section == fPressSection)
        fGrid->DoSortClick(section);
    fPressSection = -1;
}

// ---------------------------------------------------------------------------- delegate

QRect TTQGridDelegate::IconRect(const QRect& cell, const QModelIndex& index)
{
    // Uses the icon's first available size, or 20x20 when it lists none, shrunk to fit the cell.
    // The icon sits 2 px from the left when the alignment has AlignLeft, otherwise 1 px from the
    // right, and is centred vertically. The rect is empty for cells without an icon, so the click
    // handler can tell icon clicks from cell clicks.
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    if (icon.isNull())
        return {};
    const QList<QSize> sizes = icon.availableSizes();
    QSize size = sizes.isEmpty() ? QSize(20, 20) : sizes.first();
    size = size.boundedTo(QSize(cell.width(), cell.height()));
    const auto align = Qt::Alignment(index.data(TMemTableModel::IconAlignmentRole).toInt());
    const int x = align.testFlag(Qt::AlignLeft) ? cell.left() + 2 : cell.right() - size.width() - 1;
    return QRect(QPoint(x, cell.top() + (cell.height() - size.height()) / 2), size);
}

void TTQGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Group rows get the alternate base colour and a bold caption behind an open or closed mark,
    // which follows the model's expanded state.
    if (index.data(TMemTableModel::GroupRowRole).toBool()) {
        painter->save();
        painter->fillRect(option.rect, option.palette.alternateBase());
        auto* model = qobject_cast<const TMemTableModel*>(index.model());
        const bool open = model && model->GroupExpanded(index.row());
        QFont f = option.font;
        f.setBold(true);
        painter->setFont(f);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(option.rect.adjusted(6, 0, -4, 0), Qt::AlignLeading | Qt::AlignVCenter,
                          (open ? QStringLiteral("\u25BE  ") : QStringLiteral("\u25B8  ")) + index.data().toString());
        painter->restore();
        return;
    }
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    // Cells without an icon get the default painting.
    if (icon.isNull()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The text pass drops the decoration and narrows its rect to 3 px clear of the icon, on
    // whichever side the icon is.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    opt.icon = QIcon();
    const QRect iconRect = IconRect(option.rect, index);
    if (Qt::Alignment(index.data(TMemTableModel::IconAlignmentRole).toInt()).testFlag(Qt::AlignLeft))
        opt.rect.setLeft(iconRect.right() + 3);
    else
        opt.rect.setRight(iconRect.left() - 3);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The background pass covers the full rect with no text, so the selection and alternating
    // colours also fill the icon's area. The text is then drawn in the narrowed rect, and the icon
    // last, on top of both.
    QStyleOptionViewItem back(option);
    initStyleOption(&back, index);
    back.text.clear();
    back.icon = QIcon();
    back.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &back, painter, widget);
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    icon.paint(painter, iconRect);
}

// ---------------------------------------------------------------------------- grid

TTQGrid::TTQGrid(QWidget* parent) : QTableView(parent), fModel(new TMemTableModel(this))
{
    fHeader = new TTQGridHeader(this);
    setHorizontalHeader(fHeader);
    setModel(fModel);
    setItemDelegate(new TTQGridDelegate(this));

    // Large tables stay smooth: fixed row heights, nothing measured over all rows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed default height of 36, and the header below is fixed to the same height.
    // SetDefaultRowHeight keeps the two equal.
    verticalHeader()->setDefaultSectionSize(36);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->hide();
    // Columns resize by hand; whether the last one stretches is set in BindGrid.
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

    // Section resizes enforce the minimum widths and record which column a header drag is sizing.
    connect(fHeader, &QHeaderView::sectionResized, this, &TTQGrid::OnSectionResized);
    connect(fModel, &TMemTableModel::Reloaded, this, &TTQGrid::OnReloaded);
    // Turns the model row into a 1-based grid row. Clicking a group row toggles it open or shut. A
    // click whose release point, stored by mouseReleaseEvent before the base class emits clicked,
    // falls on the cell's icon goes to OnCellBitmapClick. Every other click goes to DoCellClick.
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
    // Takes the grid colours from the style properties, or from the defaults.
    ApplyStyle();
}

TTQGrid::~TTQGrid() = default;

void TTQGrid::BindGrid(MemTable* dataSet, TLoadAppSettings loader, TSaveAppSettings saver, const ArrayOfTFields& fields,
                       bool clearColumns, double minColumnWidth, bool stretchLastColumn, TRowCallback rowCallback,
                       double maxColumnWidth)
{
    // The saver replaces any earlier one. The data set may be null, which gives a grid with no
    // field columns.
    fBindedDataSet = dataSet;
    fSaveAppSettings = std::move(saver);

    // Fields shown, in column order.
    QList<int> shown;
    // With no field names given, every visible field is shown in table order. Otherwise the named
    // fields are shown in the order given, and a name the table lacks is logged and skipped.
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

    // Stored widths are matched to a field through its label and the setting's Id, and the first
    // match wins. For example, a value "150.4" rounds to 150; a value that is not a number is
    // logged and the field's display width is used instead.
    QHash<int, int> storedWidths;
    if (fSettings && dataSet) {
        for (int field : std::as_const(shown)) {
            const QString label = dataSet->FieldDef(field).Label();
            for (const TAppSetting& s : std::as_const(*fSettings)) {
                if (s.Id() != label)
                    continue;
                if (const auto w = ReadWidth(s.Value()))
                    storedWidths.insert(field, int(std::nearbyint(*w)));
                else
                    WriteToLog().Warn(QStringLiteral("Grid %1: stored width \"%2\" of column \"%3\" is not a number; skipped")
                                          .arg(objectName(), s.Value(), label));
                break;
            }
        }
    }

    // When the columns stay the same (no clearing, the same field list and the same table), the
    // widths now on screen win over stored ones, so a rebind does not undo a resize the user has
    // made.
    const bool sameColumns = !clearColumns && shown == fFields && dataSet == fModel->Table();
    QHash<int, int> keptWidths;
    if (sameColumns)
        for (int field : std::as_const(fFields))
            if (const int c = fModel->ColumnOfField(field); c >= 0)
                keptWidths.insert(field, columnWidth(c));

    // Fill in table order, ungrouped and unsorted, so the row callback's row numbers are table rows;
    // sort and grouping come back afterwards.
    int sortField = -1;
    // The sort is carried over by field: the field under the current sort column if it is still
    // shown, or else the shown field at the same position after the fixed columns.
    if (fSortColumn >= 0) {
        const int current = fModel->FieldOfColumn(fSortColumn);
        if (current >= 0 && shown.contains(current))
            sortField = current;
        else if (fSortColumn - fFixedColumns >= 0 && fSortColumn - fFixedColumns < shown.size())
            sortField = shown.at(fSortColumn - fFixedColumns);
    }
    // Grouping is kept only while its field is still shown.
    const int groupField = shown.contains(fModel->GroupField()) ? fModel->GroupField() : -1;

    // While binding, painting and the model are held back, and the ordering is cleared so that
    // model rows equal table rows.
    setUpdatesEnabled(false);
    fModel->SetSuspended(true);
    fModel->SetOrdering(-1, Qt::AscendingOrder, -1);
    fModel->Bind(dataSet, shown, fFixedColumns);
    fFields = shown;
    if (clearColumns)
        fColumnMinWidths.clear();

    // Columns.
    fApplyingWidths = true;
    // fColumnFields maps each label to the first field that carries it; later fields with the same
    // label are not added to it.
    fColumnFields.clear();
    fFieldTags.clear();
    // A fixed column gets its stored minimum, which is kept under the key -1-c, but never less
    // than 20; without a minimum it gets 20.
    for (int c = 0; c < fFixedColumns; ++c)
        setColumnWidth(c, fColumnMinWidths.contains(-1 - c) ? qMax(20, fColumnMinWidths.value(-1 - c)) : 20);
    for (int i = 0; i < shown.size(); ++i) {
        const int field = shown.at(i);
        const TFieldDef& def = dataSet->FieldDef(field);
        // The width is the larger of the minimum and the stored (or display) width, capped by the
        // maximum unless that is -1, and then replaced by the kept width. For example: minimum 50,
        // display 120, maximum 100 gives 100, and a kept 140 gives 140. A width of 0 or less hides
        // the column.
        int width = int(minColumnWidth);
        const int display = storedWidths.value(field, def.DisplayWidth);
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
    // The width changes above ran with fApplyingWidths set, so OnSectionResized neither enforced
    // minimums on them nor recorded them.
    fApplyingWidths = false;

    int selectedSource = -1;
    if (dataSet && dataSet->Active()) {
        // A row's key is field 0, read as an integer, and is kept only when field 0 has a name.
        // selectedSource becomes the first source row whose key equals LastKeyValue read as an
        // integer.
        const bool hasKey = dataSet->FieldCount() > 0 && !dataSet->FieldDef(0).Name.isEmpty();
        // The walk below moves the table's current row, so controls are disabled and a bookmark is
        // taken, to be restored afterwards.
        dataSet->DisableControls();
        const MemTable::TBookmark bookmark = dataSet->GetBookmark();
        fRowIds.clear();
        const int count = fModel->SourceRowCount();
        if (hasKey) {
            fRowIds.reserve(count);
            bool lastIsInt = false;
            const qint64 last = LastKeyValue.toLongLong(&lastIsInt);
            for (int r = 0; r < count; ++r) {
                const qint64 key = dataSet->ValueAt(r, 0).toLongLong();
                fRowIds << key;
                if (selectedSource < 0 && lastIsInt && key == last)
                    selectedSource = r;
            }
        }
        if (rowCallback) {
            // The callback reads the table's current row: walk it.
            dataSet->First();
            for (int r = 0; r < count && !dataSet->Eof(); ++r) {
                for (int f = 0; f < shown.size(); ++f)
                    rowCallback(r + 1);
                dataSet->Next();
            }
        }
        // A bookmark of 0 is not restored, and the table stays where the walk left it.
        if (bookmark != 0)
            dataSet->GotoBookmark(bookmark);
        dataSet->EnableControls();
    }

    // The sort and grouping are applied again, and the sort column is worked out from its field,
    // since fixed columns or a new field list can move it.
    fModel->SetOrdering(sortField, fSortOrder, groupField);
    fModel->SetSuspended(false);
    if (sortField >= 0)
        fSortColumn = fModel->ColumnOfField(sortField);
    if (fSortColumn >= 0)
        fHeader->setSortIndicator(fSortColumn, fSortOrder);
    else
        fHeader->setSortIndicator(-1, Qt::AscendingOrder);
    // The last section only stretches when there are columns.
    fHeader->setStretchLastSection(stretchLastColumn && fModel->columnCount() > 0);
    AfterLayoutChange();

    if (dataSet && dataSet->Active()) {
        // The row of the last key is found again through the sort and grouping, selected and
        // scrolled to, keeping the current column; if no row is found, the selection is cleared.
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

void TTQGrid::OnReloaded()
{
    // After the model reloads, the keys are rebuilt, the spans and row heights redone, and the
    // last key selected again without scrolling.
    RebuildRowIds();
    AfterLayoutChange();
    SelectByLastKey(false);
}

void TTQGrid::RebuildRowIds()
{
    // The list is left empty for a missing or closed table, or when field 0 has no name;
    // DoCellClick then leaves LastKeyValue alone.
    fRowIds.clear();
    MemTable* t = fModel->Table();
    if (!t || !t->Active() || t->FieldCount() == 0 || t->FieldDef(0).Name.isEmpty())
        return;
    const int count = fModel->SourceRowCount();
    fRowIds.reserve(count);
    for (int r = 0; r < count; ++r)
        fRowIds << t->ValueAt(r, 0).toLongLong();
}

void TTQGrid::SelectByLastKey(bool scroll)
{
    bool ok = false;
    const qint64 last = LastKeyValue.toLongLong(&ok);
    // A LastKeyValue that is not an integer, or a key not in the list, gives source -1; when the
    // source maps to no model row, the selection is cleared.
    const int source = ok ? int(fRowIds.indexOf(last)) : -1;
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
    // Every group row spans all the columns, but only when there is more than one column.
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
    // For example, if row 5 was sized to 60 and the reset puts a different row there, row 5 goes
    // back to the default height unless the model still lists a custom height for it.
    for (int row : std::as_const(fSizedRows))
        if (row < rowCount)
            rows->resizeSection(row, DefaultRowHeight());
    fSizedRows.clear();
    for (const auto& [row, height] : fModel->CustomRowHeights()) {
        rows->resizeSection(row, height);
        fSizedRows << row;
    }
}

void TTQGrid::DoSaveAppSettings()
{
    // A copy is taken first, because the list is cleared before it is rebuilt.
    const TAppSettingList before = fSettings.value_or(TAppSettingList());
    if (!fSettings)
        fSettings = TAppSettingList();
    fSettings->clear();
    // One entry per label, in the order of fColumnFields: the label as Id, "Visible", and the
    // width as locale text, where a hidden column is saved as "0".
    for (const auto& [text, field] : std::as_const(fColumnFields)) {
        const int column = fModel->ColumnOfField(field);
        if (column < 0) {
            // Grouped away: not on screen, so the width it had stays stored.
            const auto old = std::find_if(before.cbegin(), before.cend(), [&](const TAppSetting& s) { return s.Id() == text; });
            if (old != before.cend())
                fSettings->append(*old);
            continue;
        }
        fSettings->append(TAppSetting(text, QStringLiteral("Visible"), WidthText(isColumnHidden(column) ? 0 : columnWidth(column))));
    }
    if (fSaveAppSettings)
        fSaveAppSettings(objectName(), *fSettings);
}

// Finds the field registered under the sized column's label; if that field shows in a different
// column, that column gets the same width, so columns that share a label are sized together. Then
// saves all widths.
void TTQGrid::DoColumnSized(int column, int width)
{
    const QString text = ColumnHeader(column);
    for (const auto& [label, field] : std::as_const(fColumnFields)) {
        if (label != text)
            continue;
        const int target = fModel->ColumnOfField(field);
        if (target >= 0 && target != column) {
            fApplyingWidths = true;
            setColumnWidth(target, width);
            fApplyingWidths = false;
        }
        break;
    }
    DoSaveAppSettings();
}

void TTQGrid::OnSectionResized(int logicalIndex, int, int newSize)
{
    // Widths the code sets itself are ignored. A drag below the minimum is pushed back up, but
    // hidden columns are left as they are.
    if (fApplyingWidths)
        return;
    const int min = ColumnMinWidth(logicalIndex);
    if (newSize < min && !isColumnHidden(logicalIndex)) {
        fApplyingWidths = true;
        setColumnWidth(logicalIndex, min);
        fApplyingWidths = false;
    }
    // The column is only recorded during a header drag, so the save happens once, on release.
    if (fHeader->fMaybeResize)
        fResizedColumn = logicalIndex;
}

void TTQGrid::OnHeaderResizeEnded()
{
    // The column is cleared before saving, so a second call without a new drag saves nothing.
    const int column = fResizedColumn;
    fResizedColumn = -1;
    if (column >= 0)
        DoColumnSized(column, columnWidth(column));
}

void TTQGrid::DoSortClick(int column)
{
    // Does nothing when header sorting is off, or for columns without a field, such as fixed
    // columns.
    if (!fHeaderSorting || fModel->FieldOfColumn(column) < 0)
        return;
    // Clicking the sorted column asks for descending order; DoCellSortClick clears a column that
    // is already descending. So repeated clicks go ascending, then descending, then unsorted.
    DoCellSortClick(column, column == fSortColumn ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TTQGrid::DoCellSortClick(int column, Qt::SortOrder order)
{
    // The selection is carried across the new order by source row; -1 when nothing is selected.
    const int selectedSource = fModel->SourceRow(currentIndex().isValid() && selectionModel()->hasSelection() ? currentIndex().row() : -1);
    if (column == fSortColumn && fSortOrder == Qt::DescendingOrder) {
        fSortColumn = -1;
        fSortOrder = Qt::AscendingOrder;
        fModel->ClearSort();
        fHeader->setSortIndicator(-1, Qt::AscendingOrder);
    } else {
        fSortColumn = column;
        fSortOrder = order;
        fModel->Sort(column, order);
        fHeader->setSortIndicator(column, order);
    }
    AfterLayoutChange();
    const int row = fModel->ModelRow(selectedSource);
    if (row >= 0)
        selectRow(row);
}

int TTQGrid::SortColumn() const
{
    return fSortColumn;
}

// A column with a field sorts, and a negative column clears the sort. A non-negative column
// without a field only stores the values and leaves the model's order as it is.
void TTQGrid::SetSortColumn(int column, Qt::SortOrder order)
{
    fSortColumn = column;
    fSortOrder = order;
    if (fModel->FieldOfColumn(column) >= 0) {
        fModel->Sort(column, order);
        fHeader->setSortIndicator(column, order);
        AfterLayoutChange();
    } else if (column < 0) {
        fModel->ClearSort();
        fHeader->setSortIndicator(-1, Qt::AscendingOrder);
        AfterLayoutChange();
    }
}

void TTQGrid::DoCellClick(int column, int row)
{
    MemTable* t = fBindedDataSet;
    // Takes LastKeyValue from the source row's key, then moves the table's cursor to that row with
    // Locate, searching from the first row.
    if (t && t->Active() && !fRowIds.isEmpty()) {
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
    // Runs even when the table is not bound, so OnCellClick always gets the 1-based row.
    fLastRowClicked = row;
    viewport()->update();
    if (OnCellClick)
        OnCellClick(column, row);
}

void TTQGrid::SelectCell(int column, int row)
{
    // Only the row is kept; fLastRowClicked is what Enter acts on.
    Q_UNUSED(column);
    fLastRowClicked = row;
}

void TTQGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // Keyboard moves also update fLastRowClicked, so Enter acts on the row that is current.
    if (current.isValid())
        SelectCell(current.column(), current.row() + 1);
}

void TTQGrid::mouseReleaseEvent(QMouseEvent* e)
{
    // Recorded before the base class handles the release, because that handling emits clicked and
    // the click handler reads this point.
    fLastReleasePos = e->position().toPoint();
    QTableView::mouseReleaseEvent(e);
}

void TTQGrid::keyReleaseEvent(QKeyEvent* e)
{
    // Enter or Return, on key release, calls OnCellClick with column 0 and the last row, and the
    // base class never sees it.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        if (OnCellClick)
            OnCellClick(0, fLastRowClicked);
        return;
    }
    QTableView::keyReleaseEvent(e);
}

void TTQGrid::ApplyStyle()
{
    // An unset property gives an invalid colour, which falls back to the default.
    const QColor line = property("linefill").value<QColor>();
    const QColor border = property("AlternatingRowBackground").value<QColor>();
    GridCellColor = line.isValid() ? line : DefaultGridCellColor;
    GridBorderColor = border.isValid() ? border : DefaultGridBorderColor;
    viewport()->update();
}

// ---- cells and rows

int TTQGrid::RowCount() const
{
    // Counts the header as row 0, so 10 model rows give 11.
    return fModel->rowCount() + 1;
}

QString TTQGrid::Cells(int column, int row) const
{
    // Row 0 reads the header; row r reads model row r-1.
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

void TTQGrid::SetCellIcon(int column, int row, const QIcon& icon, Qt::Alignment alignment)
{
    fModel->SetCellIcon(row - 1, column, icon, alignment);
}

void TTQGrid::SetRowHeight(int row, int height)
{
    // The height goes to the model, which keeps it for later layout changes, and is applied at
    // once to a row that exists. A height of 0 or less shows the default; the row is recorded so
    // the next layout change resets it.
    fModel->SetRowHeight(row - 1, height);
    if (row >= 1 && row - 1 < fModel->rowCount()) {
        verticalHeader()->resizeSection(row - 1, height > 0 ? height : DefaultRowHeight());
        fSizedRows << row - 1;
    }
}

int TTQGrid::RowHeight(int row) const
{
    // 0 for row 0 and for rows past the end.
    return row >= 1 && row - 1 < fModel->rowCount() ? rowHeight(row - 1) : 0;
}

int TTQGrid::FocusedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    // 0 when nothing is selected, which is also the header's row number.
    return rows.isEmpty() ? 0 : rows.first().row() + 1;
}

void TTQGrid::SetFocusedRow(int row)
{
    // A row out of range clears the selection.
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
    // A negative count becomes 0; the same table and fields are bound again with the new count.
    fFixedColumns = qMax(0, count);
    if (fModel->Table()) {
        fModel->Bind(fModel->Table(), fFields, fFixedColumns);
        AfterLayoutChange();
    }
}

int TTQGrid::ColumnWidth(int column) const
{
    // A hidden column reads as 0, matching SetColumnWidth, where 0 or less hides.
    return isColumnHidden(column) ? 0 : columnWidth(column);
}

void TTQGrid::SetColumnWidth(int column, int width)
{
    // With the flag set, OnSectionResized leaves this change alone.
    fApplyingWidths = true;
    setColumnHidden(column, width <= 0);
    if (width > 0)
        setColumnWidth(column, width);
    fApplyingWidths = false;
}

int TTQGrid::ColumnMinWidth(int column) const
{
    const int field = fModel->FieldOfColumn(column);
    // Minimums are kept by field, so they follow the field when columns move. A column without a
    // field uses -1-column, which never clashes with a field index of 0 or more: column 0 uses key
    // -1. The default is 1.
    return fColumnMinWidths.value(field >= 0 ? field : -1 - column, 1);
}

void TTQGrid::SetColumnMinWidth(int column, int width)
{
    const int field = fModel->FieldOfColumn(column);
    // A negative minimum is stored as 0.
    fColumnMinWidths.insert(field >= 0 ? field : -1 - column, qMax(0, width));
    EnforceMinWidth(column);
}

void TTQGrid::EnforceMinWidth(int column)
{
    // Hidden and out-of-range columns are left alone; SetColumnWidth sets fApplyingWidths, so the
    // change does not come back through OnSectionResized.
    if (column < 0 || column >= ColumnCount() || isColumnHidden(column))
        return;
    const int min = ColumnMinWidth(column);
    if (min > 0 && columnWidth(column) < min)
        SetColumnWidth(column, min);
}

int TTQGrid::ColumnTag(int column) const
{
    const int field = fModel->FieldOfColumn(column);
    // Tag -1 turns off a column's filter button and its drag for grouping.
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
    // The header is kept as high as a default row.
    fHeader->setFixedHeight(height);
    fModel->SetDefaultRowHeight(height);
}

// ---- filter drop-downs

void TTQGrid::SetFilterDropDown(bool on)
{
    fFilterDropDown = on;
    // Turning filters off clears every filter at once.
    if (!on) {
        fModel->ClearFilters();
        AfterLayoutChange();
    }
    fHeader->viewport()->update();
}

bool TTQGrid::HasFilterButton(int column) const
{
    return fFilterDropDown && fModel->FieldOfColumn(column) >= 0 && ColumnTag(column) != -1;
}

QStringList TTQGrid::FilterValues(int column) const
{
    return HasFilterButton(column) ? fModel->DistinctTexts(column) : QStringList();
}

void TTQGrid::SetColumnFilter(int column, const std::optional<QString>& value)
{
    // Clearing a filter (nullopt) is always allowed; setting a value needs the column's filter
    // button.
    if (value && !HasFilterButton(column))
        return;
    // With nothing selected, FocusedRow() - 1 is -1, and no row is selected afterwards.
    const int selectedSource = fModel->SourceRow(FocusedRow() - 1);
    fModel->SetColumnFilter(column, value);
    AfterLayoutChange();
    const int row = fModel->ModelRow(selectedSource);
    if (row >= 0)
        selectRow(row);
    fHeader->viewport()->update();
}

void TTQGrid::ShowFilterDropDown(int column)
{
    if (!HasFilterButton(column))
        return;
    // The menu is built fresh on every open, and the previous one is deleted.
    delete fFilterMenu;
    fFilterMenu = new QMenu(this);
    fFilterMenu->addAction(FilterAllText, this, [this, column] { SetColumnFilter(column, std::nullopt); });
    const std::optional<QString> current = fModel->ColumnFilter(column);
    // An entry for each distinct text in the column; the one now filtered is checked.
    for (const QString& value : FilterValues(column)) {
        QAction* a = fFilterMenu->addAction(value, this, [this, column, value] { SetColumnFilter(column, value); });
        a->setCheckable(true);
        a->setChecked(current && *current == value);
    }
    const QRect r = fHeader->FilterButtonRect(column);
    // Opens under the filter button, or under the section's left end when the section is too
    // narrow to show a button.
    fFilterMenu->popup(fHeader->mapToGlobal(r.isEmpty() ? QPoint(fHeader->sectionViewportPosition(column), fHeader->height())
                                                        : r.bottomLeft()));
}

// ---- grouping

QMimeData* TTQGrid::ColumnDragMimeData(int column) const
{
    // Columns without a field, or with tag -1, cannot be dragged.
    if (fModel->FieldOfColumn(column) < 0 || ColumnTag(column) == -1)
        return nullptr;
    auto* mime = new QMimeData;
    // For example, column 3 headed "Name" carries "3\nName".
    mime->setData(ColumnDragMimeType, (QString::number(column) + u'\n' + ColumnHeader(column)).toUtf8());
    mime->setText(ColumnHeader(column));
    return mime;
}

bool TTQGrid::ReadColumnDrag(const QMimeData* mime, int* column, QString* headerText)
{
    if (!mime || !mime->hasFormat(ColumnDragMimeType))
        return false;
    // Reads "3\nName" back as 3 and "Name". Fails when there is no newline or the text before it
    // is not a number; a null out-pointer is skipped.
    const QString payload = QString::fromUtf8(mime->data(ColumnDragMimeType));
    const qsizetype nl = payload.indexOf(u'\n');
    bool ok = false;
    const int c = payload.left(nl).toInt(&ok);
    if (!ok || nl < 0)
        return false;
    if (column)
        *column = c;
    if (headerText)
        *headerText = payload.mid(nl + 1);
    return true;
}

void TTQGrid::GroupColumn(int column)
{
    const int field = fModel->FieldOfColumn(column);
    if (field < 0)
        return;
    // The sort is tracked by field, because grouping can move its column; the model's own sort
    // field and order are kept.
    const int sortField = fModel->FieldOfColumn(fSortColumn);
    fModel->SetOrdering(fModel->SortField(), fModel->SortOrder(), field);
    fSortColumn = sortField >= 0 ? fModel->ColumnOfField(sortField) : -1;
    fHeader->setSortIndicator(fSortColumn, fSortOrder);
    AfterLayoutChange();
    SelectByLastKey(false);
}

void TTQGrid::UnGroup()
{
    // Does nothing when the grid is not grouped.
    if (fModel->GroupField() < 0)
        return;
    const int sortField = fModel->FieldOfColumn(fSortColumn);
    fModel->SetOrdering(fModel->SortField(), fModel->SortOrder(), -1);
    fSortColumn = sortField >= 0 ? fModel->ColumnOfField(sortField) : -1;
    fHeader->setSortIndicator(fSortColumn, fSortOrder);
    AfterLayoutChange();
    SelectByLastKey(false);
}

void TTQGrid::SetGroupExpanded(int row, bool expanded)
{
    // The row is 1-based; the model takes the 0-based row.
    fModel->SetGroupExpanded(row - 1, expanded);
    AfterLayoutChange();
    SelectByLastKey(false);
}
