#pragma once
// Asking a widget for its tooltip as Qt does when the mouse rests on it, and finding the tooltip shown.
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTextDocument>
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

// The tooltip that shows when the pointer rests at `at` on w (in w's coordinates), asked for as Qt
// asks: of the widget under the pointer (what lets the pointer through is passed over), and on up to
// its parents until one answers. Empty when none shows.
inline QString ToolTipAt(QWidget* w, QPoint at, QWidget** under = nullptr)
{
    QWidget* window = w->window();
    const QPoint p = w->mapTo(window, at);
    QWidget* hit = window->childAt(p);
    if (!hit)
        hit = window;
    if (under)
        *under = hit;
    if (QLabel* tip = ShownTip()) {
        tip->clear();
        tip->hide();
    }
    QHelpEvent help(QEvent::ToolTip, hit->mapFrom(window, p), window->mapToGlobal(p));
    QApplication::sendEvent(hit, &help);
    QLabel* tip = ShownTip();
    if (!tip)
        return {};
    QTextDocument doc;   // the program's own rich tooltip reads as its plain text
    doc.setHtml(tip->text());
    return tip->textFormat() == Qt::RichText ? doc.toPlainText() : tip->text();
}
