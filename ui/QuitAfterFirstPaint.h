#pragma once
// For scripts and the start-up benchmark: with TILLORA_QUIT_AFTER_FIRST_PAINT set, a window closes
// itself right after its first frame has been painted (on the event loop's next turn after the first
// paint of any of its widgets, when that frame has gone to the screen). Header only, so that the
// benchmark's bare window ends the same way as the program.
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class TQuitAfterFirstPaint : public QObject
{
public:
    static void InstallIfAsked(QWidget* window)
    {
        if (window && qEnvironmentVariableIsSet("TILLORA_QUIT_AFTER_FIRST_PAINT"))
            QCoreApplication::instance()->installEventFilter(new TQuitAfterFirstPaint(window));
    }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && fWindow && receiver->isWidgetType()
            && static_cast<QWidget*>(receiver)->window() == fWindow) {
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, fWindow.data(), &QWidget::close);
        }
        return false;
    }

private:
    explicit TQuitAfterFirstPaint(QWidget* window) : QObject(window), fWindow(window) {}
    QPointer<QWidget> fWindow;
};
