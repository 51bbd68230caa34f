// How the grid paints its cells: group rows, icons beside the text, and the colours of the style book.
#include "ui/TQGrids.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>

QRect TTQGridDelegate::IconRect(const QRect& cell, const QModelIndex& index)
{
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
    if (icon.isNull()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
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
    const QColor line = property("linefill").value<QColor>();
    const QColor border = property("AlternatingRowBackground").value<QColor>();
    GridCellColor = line.isValid() ? line : DefaultGridCellColor;
    GridBorderColor = border.isValid() ? border : DefaultGridBorderColor;
    viewport()->update();
}

void TTQGrid::SetEmptyText(const QString& text)
{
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
    QTableView::paintEvent(e);
    if (!EmptyTextShown())
        return;
    // Under the header, across the grid's width, wrapped when the grid is narrow.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const QRect room = viewport()->rect().adjusted(8, 12, -8, -4);
    painter.drawText(room, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, fEmptyText);
}
