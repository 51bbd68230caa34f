#pragma once
// Asking a widget for its tooltip as Qt does when the mouse rests on it, and finding the tooltip shown.
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QWidget>

// The tooltip on screen (Qt's own label, a window of its own), or null.
inline QLabel* ShownTip()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowType() == Qt::ToolTip && top->isVisible())
            if (auto* label = qobject_cast<QLabel*>(top))
                return label;
    return nullptr;
}

// Asks the widget for its tooltip at `pos`, as Qt does when the mouse rests there.
inline void Hover(QWidget* widget, QPoint pos)
{
    QHelpEvent help(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &help);
}
