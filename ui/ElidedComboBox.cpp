/*
 * Paints a non-editable drop-down with its chosen text cut to fit. The cut is measured in the same
 * edit-field rectangle the style draws the label in. An editable box paints as Qt does, because
 * its line edit shows the text.
 */
#include "ui/ElidedComboBox.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

TElidedComboBox::TElidedComboBox(QWidget* parent) : QComboBox(parent) {}

QString TElidedComboBox::ShownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect room = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Two pixels are held back from the field's width. A field narrower than that gives a room of
    // 0.
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, qMax(0, room.width() - 2));
}

void TElidedComboBox::paintEvent(QPaintEvent* event)
{
    if (isEditable()) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = ShownText();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
