#pragma once
// Work that waits for a window's first painted frame: it runs on the event loop's next turn after the
// first paint of any of the window's widgets, when that frame has gone to the screen. Header only, so
// that the start-up benchmark's bare window ends the same way as the program.
//
// With TILLORA_QUIT_AFTER_FIRST_PAINT set (for scripts and the start-up benchmark), a window closes
// itself right after its first frame.
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class TAfterFirstPaint : public QObject
{
public:
    // Runs `work` once, after the window's first frame; never when the window goes first.
    static void Run(QWidget* window, std::function<void()> work)
    {
        if (window && work)
            QCoreApplication::instance()->installEventFilter(new TAfterFirstPaint(window, std::move(work)));
    }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && fWindow && receiver->isWidgetType()
            && static_cast<QWidget*>(receiver)->window() == fWindow) {
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, fWindow.data(), std::move(fWork));
            deleteLater();
        }
        return false;
    }

private:
    TAfterFirstPaint(QWidget* window, std::function<void()> work)
        : QObject(window), fWindow(window), fWork(std::move(work))
    {
    }
    QPointer<QWidget> fWindow;
    std::function<void()> fWork;
};

class TQuitAfterFirstPaint
{
public:
    static void InstallIfAsked(QWidget* window)
    {
        if (window && qEnvironmentVariableIsSet("TILLORA_QUIT_AFTER_FIRST_PAINT")) {
            QPointer<QWidget> guard(window);
            TAfterFirstPaint::Run(window, [guard] {
                if (guard)
                    guard->close();
            });
        }
    }
};
