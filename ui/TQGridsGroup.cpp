// Grouping: a header column dragged onto a group bar heads runs of equal values.
#include "ui/TQGrids.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

// The drag format names this grid's columns only; ReadColumnDrag accepts no other data.
const QString TTQGrid::ColumnDragMimeType = QStringLiteral("application/x-tillora-grid-column");

// A drag starts only from a left-button move that began on a section away from its edges and has
// gone the platform's drag distance; resize presses and other buttons go to the header view.
// Clearing fPressSection before the drag means one press starts at most one drag, and the release
// after it does not sort.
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
    QMimeData* mime = fGrid->ColumnDragMimeData(fPressSection);
    fPressSection = -1;
    if (!mime)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The drag image is a strip 120 pixels wide at the pressed section's place, filled with the
    // button colour and showing the header text.
    const QRect r(sectionViewportPosition(logicalIndexAt(fPressPos)), 0, 120, height());
    QPixmap pm(r.size());
    pm.fill(palette().button().color());
    QPainter p(&pm);
    p.drawText(pm.rect().adjusted(4, 0, -4, 0), Qt::AlignLeading | Qt::AlignVCenter, mime->text());
    p.end();
    drag->setPixmap(pm);
    drag->exec(Qt::LinkAction | Qt::CopyAction | Qt::MoveAction, Qt::LinkAction);
}

// Fixed columns (no field) and columns tagged -1 give no drag. The payload is the column number, a
// newline and the header text: column 3 headed "Name" gives "3\nName" in UTF-8. The plain text
// carries the header alone.
QMimeData* TTQGrid::ColumnDragMimeData(int column) const
{
    if (fModel->FieldOfColumn(column) < 0 || ColumnTag(column) == -1)
        return nullptr;
    auto* mime = new QMimeData;
    mime->setData(ColumnDragMimeType, (QString::number(column) + u'\n' + ColumnHeader(column)).toUtf8());
    mime->setText(ColumnHeader(column));
    return mime;
}

// Returns false where the format is missing, no newline is found or the part before it is no
// number. Either out pointer may be null to skip it. Only the first newline splits, so a header
// holding newlines keeps them.
bool TTQGrid::ReadColumnDrag(const QMimeData* mime, int* column, QString* headerText)
{
    if (!mime || !mime->hasFormat(ColumnDragMimeType))
        return false;
    const QString payload = QString::fromUtf8(mime->data(ColumnDragMimeType));
    const qsizetype nl = payload.indexOf(u'\n');
    bool ok = false;
    const int c = payload.left(nl).toInt(&ok);
    // Without a newline, left(-1) gives the whole payload, which could still parse as a number;
    // the nl check rejects that.
    if (!ok || nl < 0)
        return false;
    if (column)
        *column = c;
    if (headerText)
        *headerText = payload.mid(nl + 1);
    return true;
}

// Widths are keyed by field, not column, so they survive columns shifting when one leaves or
// returns; columns without a field are left out.
QHash<int, int> TTQGrid::WidthsByField() const
{
    QHash<int, int> widths;
    for (int c = 0; c < fModel->columnCount(); ++c)
        if (const int field = fModel->FieldOfColumn(c); field >= 0)
            widths.insert(field, ColumnWidth(c));
    return widths;
}

void TTQGrid::ApplyWidthsByField(const QHash<int, int>& widths)
{
    // A column that leaves or comes back shifts the others: each keeps the width of its field.
    for (int c = 0; c < fModel->columnCount(); ++c)
        if (const int field = fModel->FieldOfColumn(c); field >= 0 && widths.contains(field))
            SetColumnWidth(c, widths.value(field));
}

void TTQGrid::GroupColumn(int column)
{
    const int field = fModel->FieldOfColumn(column);
    if (field < 0)
        return;
    // The sort is kept by field, because the sorted column's index moves once the grouped column
    // leaves. It is looked up again afterwards and gives -1 where the field is no longer a column.
    const int sortField = fModel->FieldOfColumn(fSortColumn);
    const QHash<int, int> widths = WidthsByField();
    // Keeps the grouped column's width for UnGroup, falling back to DefaultRowHeight() where the
    // field had none.
    fGroupedWidth = widths.value(field, DefaultRowHeight());
    // The model keeps its sort field and order; only the group field changes.
    fModel->SetOrdering(fModel->SortField(), fModel->SortOrder(), field);
    ApplyWidthsByField(widths);
    fSortColumn = sortField >= 0 ? fModel->ColumnOfField(sortField) : -1;
    fHeader->setSortIndicator(fSortColumn, fSortOrder);
    AfterLayoutChange();
    // Rows move into groups, so the last clicked key is found again without scrolling.
    SelectByLastKey(false);
}

void TTQGrid::UnGroup()
{
    if (fModel->GroupField() < 0)
        return;
    const int sortField = fModel->FieldOfColumn(fSortColumn);
    QHash<int, int> widths = WidthsByField();
    // While grouped, the group field has no column, so its width comes from the one kept in
    // GroupColumn.
    if (!widths.contains(fModel->GroupField()))
        widths.insert(fModel->GroupField(), fGroupedWidth);
    fModel->SetOrdering(fModel->SortField(), fModel->SortOrder(), -1);
    ApplyWidthsByField(widths);
    fSortColumn = sortField >= 0 ? fModel->ColumnOfField(sortField) : -1;
    fHeader->setSortIndicator(fSortColumn, fSortOrder);
    AfterLayoutChange();
    SelectByLastKey(false);
}

void TTQGrid::SetGroupExpanded(int row, bool expanded)
{
    // Grid row 0 is the header, so grid row n is model row n - 1.
    fModel->SetGroupExpanded(row - 1, expanded);
    AfterLayoutChange();
    SelectByLastKey(false);
}
