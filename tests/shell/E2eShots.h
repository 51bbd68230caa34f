#pragma once
// Screenshots of the end-to-end runs: build/tests/screenshots/e2e-<theme>-<area>.png.
#include "ui/Styles.h"

#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QPair>
#include <QSaveFile>
#include <QSize>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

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

// The two themes, the one on now first: a look at a place in both restyles the window once, not twice,
// and restyling every widget is most of what a run through the window costs. The other one stays on.
inline QList<const char*> E2eBooksNowFirst()
{
    if (TStyles::Instance().IsDarkTheme())
        return {"sbDarkWaikawa", "sbLightWaikawa"};
    return {"sbLightWaikawa", "sbDarkWaikawa"};
}

// Runs `look` in both themes (E2eBooksNowFirst), each put on and given `settleMs` to settle.
inline void E2eInBothThemes(const std::function<void()>& look, int settleMs = 50)
{
    for (const char* book : E2eBooksNowFirst()) {
        SCOPED_TRACE(book);
        TStyles::Instance().ApplyStyleBook(QString::fromLatin1(book));
        QCoreApplication::processEvents();
        QTest::qWait(settleMs);
        look();
    }
}

// The widget in both themes; returns the files.
inline QStringList E2eShotsInBothThemes(const QString& area, QWidget* widget)
{
    QStringList files;
    E2eInBothThemes([&] { files << E2eShot(area, widget); });
    return files;
}

// The sizes a run through the window is looked at: the window's least size, the start size and a large
// screen.
inline const QList<QSize> kE2eSizes{QSize(1024, 600), QSize(1200, 760), QSize(1920, 1080)};

// The sizes of `sizes` this process runs. A run at several sizes is registered with CTest once per size
// of kE2eSizes (TILLORA_E2E_SIZE="<width>x<height>"), so the sizes run side by side; such an entry
// takes the sizes nearest to its own (1024 x 768 goes with 1024 x 600). Unset: every size, in order.
inline QList<QSize> E2eRunSizes(const QList<QSize>& sizes)
{
    const QByteArray only = qgetenv("TILLORA_E2E_SIZE");
    if (only.isEmpty())
        return sizes;
    const QList<QByteArray> parts = only.split('x');
    const QSize own = parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
    const auto nearest = [](const QSize& size) {
        QSize best = kE2eSizes.first();
        for (const QSize& s : kE2eSizes)
            if (std::abs(s.width() - size.width()) * 4 + std::abs(s.height() - size.height())
                < std::abs(best.width() - size.width()) * 4 + std::abs(best.height() - size.height()))
                best = s;
        return best;
    };
    QList<QSize> run;
    for (const QSize& size : sizes)
        if (nearest(size) == own)
            run << size;
    return run;
}

// The window at each of those sizes, each in both themes, named "<area>-<width>x<height>"; then the
// window's size as it was. `widgets` names what to take at
// each size (asked again after the resize, as an area may be rebuilt); returns the files.
inline QStringList E2eShotsAtEverySize(QWidget* window, const QString& area,
                                       const std::function<QList<QPair<QString, QWidget*>>()>& widgets)
{
    QStringList files;
    const QSize was = window->size();
    for (const QSize size : E2eRunSizes(kE2eSizes)) {
        window->resize(size);
        QCoreApplication::processEvents();
        QTest::qWait(100);
        const QString tag = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
        for (const auto& [name, widget] : widgets())
            files << E2eShotsInBothThemes(area + name + tag, widget);
    }
    window->resize(was);
    QCoreApplication::processEvents();
    return files;
}

// The same for one widget.
inline QStringList E2eShotsAtEverySize(QWidget* window, const QString& area, QWidget* widget)
{
    return E2eShotsAtEverySize(window, area, [widget] { return QList<QPair<QString, QWidget*>>{{QString(), widget}}; });
}
