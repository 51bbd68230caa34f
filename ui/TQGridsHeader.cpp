// The grid's header: its own painting (sort mark, filter button), sorting on a click, and the filter
// drop-downs of its columns.
#include "ui/TQGrids.h"
#include "ui/OutsideCaption.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

// Sections can be clicked and go down to one pixel wide, none is highlighted, and no column
// carries a sort mark at first.
TTQGridHeader::TTQGridHeader(TTQGrid* grid) : QHeaderView(Qt::Horizontal, grid), fGrid(grid)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setMinimumSectionSize(1);
    setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    setSortIndicatorShown(true);
    setSortIndicator(-1, Qt::AscendingOrder);
}

// A square of at most 18 pixels (at most the header height less 4), 4 pixels in from the section's
// right edge and centred in height. For a 24-pixel header the side is 18, so a section narrower
// than 42 gets none; a 100-wide section at x 200 gets its button at x 278, y 3.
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
    // The lines take the style's table grid-line colour, so header lines match the cell lines.
    const QColor line = QColor::fromRgba(QRgb(fGrid->style()->styleHint(QStyle::SH_Table_GridLineColor, &viewOpt, fGrid)));
    painter->save();
    painter->fillRect(rect, pal.color(QPalette::AlternateBase));
    painter->setPen(line);
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());

    // The caption room is padded 6 pixels on each side and ends 4 pixels before the filter button.
    QRect textRect = rect.adjusted(6, 0, -6, 0);
    const bool filterButton = fGrid->HasFilterButton(logicalIndex);
    const QRect filterRect = filterButton ? FilterButtonRect(logicalIndex) : QRect();
    if (!filterRect.isEmpty())
        textRect.setRight(filterRect.left() - 4);
    const QColor text = pal.color(QPalette::Text);
    // The mark is drawn only where the room is wider than 16 pixels, and it then takes 14 pixels
    // off the room. CaptionRect repeats these steps, so the two must change together.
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
    // A section that runs past the view's edge ends its caption in "…" before the edge.
    textRect.setRight(qMin(textRect.right(), viewport()->width() - 3));
    QFont f = font();
    f.setBold(false);
    painter->setFont(f);
    painter->setPen(text);
    // Right-aligned data keep a right-aligned header only while there is no filter button at its end.
    Qt::Alignment align = Qt::AlignLeading;
    // The data alignment is read from the model's header data for this column.
    if (!fGrid->FilterDropDown()
        && (fGrid->Model()->headerData(logicalIndex, Qt::Horizontal, TMemTableModel::DataAlignmentRole).toInt() & Qt::AlignTrailing))
        align = Qt::AlignTrailing;
    painter->drawText(textRect, align | Qt::AlignVCenter,
                      QFontMetrics(f).elidedText(fGrid->ColumnHeader(logicalIndex), Qt::ElideRight, qMax(0, textRect.width())));

    if (!filterRect.isEmpty()) {
        // A filtered column shows its button in the highlight colour with the arrow in
        // highlighted-text colour.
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

// These are the room steps of paintSection without the clip at the view's edge, which CutWholeOf
// applies itself.
QRect TTQGridHeader::CaptionRect(const QRect& section, int logicalIndex) const
{
    QRect textRect = section.adjusted(6, 0, -6, 0);
    const QRect filterRect = fGrid->HasFilterButton(logicalIndex) ? FilterButtonRect(logicalIndex) : QRect();
    if (!filterRect.isEmpty())
        textRect.setRight(filterRect.left() - 4);
    if (sortIndicatorSection() == logicalIndex && textRect.width() > 16)
        textRect.setRight(textRect.right() - 14);
    return textRect;
}

QString TTQGridHeader::CutWholeOf(QPoint pos) const
{
    const int section = logicalIndexAt(pos);
    if (section < 0 || isSectionHidden(section))
        return {};
    const QRect rect(sectionViewportPosition(section), 0, sectionSize(section), height());
    const QString caption = fGrid->ColumnHeader(section);
    QFont f = font();
    f.setBold(false);
    // Cut by its own room, or by the view's edge where the section runs past it.
    const int room = qMin(CaptionRect(rect, section).right(), viewport()->width() - 3) - (rect.left() + 6) + 1;
    return QFontMetrics(f).horizontalAdvance(caption) > room ? caption : QString();
}

bool TTQGridHeader::NearSectionEdge(const QPoint& pos) const
{
    const int section = logicalIndexAt(pos);
    if (section < 0)
        return false;
    // The grip margin plus one pixel counts at the right edge. The left edge counts only for a
    // section not first in visual order, since the first has no neighbour to its left to resize.
    const int margin = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this) + 1;
    const int left = sectionViewportPosition(section);
    const int right = left + sectionSize(section);
    return pos.x() >= right - margin || (visualIndex(section) > 0 && pos.x() <= left + margin);
}

// Each press clears the sort and drag state. A left press on a filter button opens its drop-down;
// near an edge it goes to the header view to resize; anywhere else the header view never sees it,
// so the view neither sorts nor moves sections by itself.
void TTQGridHeader::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    fPressPos = pos;
    fPressSection = -1;
    fMaybeResize = false;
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

void TTQGridHeader::mouseReleaseEvent(QMouseEvent* e)
{
    if (fMaybeResize) {
        QHeaderView::mouseReleaseEvent(e);
        fMaybeResize = false;
        // The grid hears that a resize ended only after the header view has finished it.
        fGrid->OnHeaderResizeEnded();
        return;
    }
    const int section = logicalIndexAt(e->position().toPoint());
    // A sort needs the release on the same section as the press and no drag started, since a drag
    // clears fPressSection.
    if (e->button() == Qt::LeftButton && fPressSection >= 0 && section == fPressSection)
        fGrid->DoSortClick(section);
    fPressSection = -1;
}

// ---- sorting

void TTQGrid::DoSortClick(int column)
{
    // A column not yet sorted goes ascending and the sorted column goes descending;
    // DoCellSortClick turns a descending column back to unsorted, which gives the three-step
    // cycle.
    if (!fHeaderSorting || fModel->FieldOfColumn(column) < 0)
        return;
    DoCellSortClick(column, column == fSortColumn ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TTQGrid::DoCellSortClick(int column, Qt::SortOrder order)
{
    // The selection is held as a source row, so it can be found again after the view rows are
    // reordered; -1 stands for no selection.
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
    // Where the row is no longer in view (negative), the selection is left as the layout change
    // left it.
    const int row = fModel->ModelRow(selectedSource);
    if (row >= 0)
        selectRow(row);
}

int TTQGrid::SortColumn() const
{
    return fSortColumn;
}

void TTQGrid::SetSortColumn(int column, Qt::SortOrder order)
{
    fSortColumn = column;
    fSortOrder = order;
    // A column -1 clears the sort; any other column without a field leaves the model and the
    // header mark as they were.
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

// ---- filter drop-downs

void TTQGrid::SetFilterDropDown(bool on)
{
    fFilterDropDown = on;
    // Turning the buttons off also drops every filter, so no rows stay hidden with no button left
    // to show them. The header repaints either way to show or hide the buttons.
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
    // Clearing a filter (nullopt) works on any column; setting a value needs a filter button.
    if (value && !HasFilterButton(column))
        return;
    // FocusedRow counts from 1, so subtracting 1 gives the model row, and no selection (0) gives
    // -1.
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
    // Each opening replaces the previous menu, which the grid owns as its parent.
    delete fFilterMenu;
    fFilterMenu = new QMenu(this);
    fFilterMenu->addAction(FilterAllText, this, [this, column] { SetColumnFilter(column, std::nullopt); });
    const std::optional<QString> current = fModel->ColumnFilter(column);
    // Each distinct value becomes a checkable entry, and the one the column is filtered on now is
    // checked.
    for (const QString& value : FilterValues(column)) {
        // A column's values come from the back end: an "&" in one is no shortcut of the menu.
        QAction* a = fFilterMenu->addAction(OutsideCaption::Text(value), this,
                                            [this, column, value] { SetColumnFilter(column, value); });
        a->setCheckable(true);
        a->setChecked(current && *current == value);
    }
    const QRect r = fHeader->FilterButtonRect(column);
    // The menu opens below the button's left corner, or below the section's left edge where the
    // section is too narrow for a button.
    fFilterMenu->popup(fHeader->mapToGlobal(r.isEmpty() ? QPoint(fHeader->sectionViewportPosition(column), fHeader->height())
                                                        : r.bottomLeft()));
}
