// How the grid paints its cells: group rows, icons beside the text, and the colours of the style book.
#include "ui/TQGrids.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QPaintEvent>
#include <QPainter>

// Returns an empty rect when the cell has no icon. Otherwise the size is the icon's first
// available size, or 20×20 if it lists none, cut down to fit the cell. A left-aligned icon sits 2
// px in from the left edge and any other sits 1 px in from the right; both are centred vertically.
// Example: a 16×16 icon, right-aligned in a 100×24 cell at (0,0), gives x = 99 − 16 − 1 = 82 and y
// = (24 − 16) / 2 = 4.
QRect TTQGridDelegate::IconRect(const QRect& cell, const QModelIndex& index)
{
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    if (icon.isNull())
        return {};
    const QList<QSize> sizes = icon.availableSizes();
    QSize size = sizes.isEmpty() ? QSize(20, 20) : sizes.first();
    size = size.boundedTo(QSize(cell.width(), cell.height()));
    // A role the model leaves unset reads as 0, which has no AlignLeft, so such icons go to the
    // right.
    const auto align = Qt::Alignment(index.data(TMemTableModel::IconAlignmentRole).toInt());
    const int x = align.testFlag(Qt::AlignLeft) ? cell.left() + 2 : cell.right() - size.width() - 1;
    return QRect(QPoint(x, cell.top() + (cell.height() - size.height()) / 2), size);
}

namespace {
constexpr int kTextPadding = 8;   // the style's margins either side of a cell's text

// The part of a cell the view shows: a column may reach past the view's right edge.
QRect CellInView(const QAbstractItemView* view, const QModelIndex& index)
{
    // The result is empty when the cell lies wholly outside the viewport.
    return view->visualRect(index).intersected(view->viewport()->rect());
}
}

// Both the tooltip test and the cut-cell painting use this, so a tooltip appears exactly when the
// painted text is elided. The room is the visible width minus the padding, and minus the view's
// icon width plus 4 when the cell has an icon. Example: 60 px visible with no icon gives 52 px.
// The qMax keeps a negative room from reaching elidedText.
QString TTQGridDelegate::ShownText(const QAbstractItemView* view, const QModelIndex& index)
{
    const QString text = index.data().toString();
    int room = CellInView(view, index).width() - kTextPadding;
    if (!index.data(Qt::DecorationRole).value<QIcon>().isNull())
        room -= view->iconSize().width() + 4;
    const QFontMetrics fm = view->fontMetrics();
    return fm.horizontalAdvance(text) <= room ? text : fm.elidedText(text, Qt::ElideRight, qMax(0, room));
}

bool TTQGridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    // A cut cell tells its whole text, unless the model has a tooltip of its own.
    if (event && view && index.isValid() && event->type() == QEvent::ToolTip &&
        index.data(Qt::ToolTipRole).isNull() && !index.data(TMemTableModel::GroupRowRole).toBool()) {
        const QString text = index.data().toString();
        // Empty text never gets a tooltip, and text that fits whole falls through to the base
        // class.
        if (!text.isEmpty() && ShownText(view, index) != text) {
            QToolTip::showText(event->globalPos(), text, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void TTQGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Group rows are drawn whole here: an alternate-base fill, then bold text behind a ▾ or ▸
    // mark. The painter is saved and restored so the font and pen do not leak into later cells.
    if (index.data(TMemTableModel::GroupRowRole).toBool()) {
        painter->save();
        painter->fillRect(option.rect, option.palette.alternateBase());
        auto* model = qobject_cast<const TMemTableModel*>(index.model());
        // If the model is not a TMemTableModel, the group is drawn as closed.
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
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (icon.isNull()) {
        // A cell reaching past the view's edge is cut where the view ends: its text ends in "…" there.
        const QRect inView = view ? CellInView(view, index) : option.rect;
        // The default painting is used when there is no view, when the cell's right edge is not
        // cut, or when nothing of the cell is visible.
        if (!view || inView.right() >= option.rect.right() || inView.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // The style is handed only the visible part together with the text ShownText elided to
        // that width.
        opt.rect.setRight(inView.right());
        opt.text = ShownText(view, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }
    // A cell with an icon is drawn in three passes: the style draws the background over the full
    // cell with no text or icon, then draws the text in a rect narrowed beside the icon, then the
    // icon is painted at IconRect. Reversing the first two passes would paint the background over
    // the text.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // Removing the decoration stops the style from drawing the icon a second time, in its own
    // place.
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    opt.icon = QIcon();
    const QRect iconRect = IconRect(option.rect, index);
    // The text starts 3 px past a left icon, or ends 3 px before a right one.
    if (Qt::Alignment(index.data(TMemTableModel::IconAlignmentRole).toInt()).testFlag(Qt::AlignLeft))
        opt.rect.setLeft(iconRect.right() + 3);
    else
        opt.rect.setRight(iconRect.left() - 3);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    QStyleOptionViewItem back(option);
    initStyleOption(&back, index);
    back.text.clear();
    back.icon = QIcon();
    back.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &back, painter, widget);
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    icon.paint(painter, iconRect);
}

void TTQGrid::ApplyStyle()
{
    // An unset property gives an invalid colour, so the default colour is used.
    const QColor line = property("linefill").value<QColor>();
    const QColor border = property("AlternatingRowBackground").value<QColor>();
    GridCellColor = line.isValid() ? line : DefaultGridCellColor;
    GridBorderColor = border.isValid() ? border : DefaultGridBorderColor;
    viewport()->update();
}

void TTQGrid::SetEmptyText(const QString& text)
{
    // Setting the same text again skips the repaint.
    if (text == fEmptyText)
        return;
    fEmptyText = text;
    viewport()->update();
}

bool TTQGrid::EmptyTextShown() const
{
    return !fEmptyText.isEmpty() && fModel->rowCount() == 0;
}

void TTQGrid::paintEvent(QPaintEvent* e)
{
    // The table paints first, and the text is then drawn over the empty viewport.
    QTableView::paintEvent(e);
    if (!EmptyTextShown())
        return;
    // Under the header, across the grid's width, wrapped when the grid is narrow.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    // The text area is inset 8 px on each side, 12 px from the top and 4 px from the bottom.
    const QRect room = viewport()->rect().adjusted(8, 12, -8, -4);
    painter.drawText(room, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, fEmptyText);
}
