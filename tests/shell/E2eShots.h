#pragma once
// Screenshots of the end-to-end runs: build/tests/screenshots/e2e-<theme>-<area>.png.
#include "ui/Styles.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QWidget>

// A picture of the widget in the current theme; returns the file.
inline QString E2eShot(const QString& area, QWidget* widget)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString theme = TStyles::Instance().IsDarkTheme() ? QStringLiteral("dark") : QStringLiteral("light");
    const QString file = dir + QStringLiteral("/e2e-%1-%2.png").arg(theme, area);
    // Taken from the window, so what shows through a see-through area is what the cashier sees.
    if (widget) {
        QWidget* top = widget->window();
        // Several end-to-end processes run at once and take the same login picture; the file is
        // replaced in one step, so a run reading it back never sees another's half-written one.
        QSaveFile out(file);
        if (out.open(QIODevice::WriteOnly)
            && top->grab(QRect(widget->mapTo(top, QPoint(0, 0)), widget->size())).save(&out, "PNG"))
            out.commit();

    }
    return file;
}
