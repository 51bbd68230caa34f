#pragma once
// One step of the mouse wheel where the pointer rests, as the window system delivers it: to the widget
// under the pointer, marked as coming from the user, so Qt passes it on to the parents and may give
// the focus with it as it does for a real wheel.
#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

// `steps` notches (positive: away from the cashier, which scrolls up) at `at` on `w`.
inline void WheelStep(QWidget* w, QPoint at, int steps = -1)
{
    QWidget* window = w->window();
    const QPoint inWindow = w->mapTo(window, at);
    QWidget* target = window->childAt(inWindow);
    if (!target)
        target = window;
    QWheelEvent wheel(QPointF(target->mapFrom(window, inWindow)), QPointF(window->mapToGlobal(inWindow)), QPoint(),
                      QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // As QTest delivers its input: straight to notify (sendEvent would mark the step as the program's own,
    // which Qt does not pass on to the parents).
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(target, &wheel);
    QCoreApplication::processEvents();
}
