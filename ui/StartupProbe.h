#pragma once
// Start-up timings taken inside the process, the same way for the program and for the cold-start
// benchmark's bare window. With TILLORA_STARTUP_PROBE set to an open file descriptor, a window writes
// two lines to it and then closes:
//   first-frame <monotonic ns> <process cpu ns> <peak resident kB>   when its first frame has been painted
//   usable <monotonic ns> <process cpu ns>                           when, after that frame, the event loop
//                                                                    has turned once without any work: what
//                                                                    was queued for after the first frame has run
// The monotonic clock is the system's, so the reader subtracts the moment it started the process.
// Header only, so that the bare window measures itself with the very same code.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

class TStartupProbe : public QObject
{
public:
    static void InstallIfAsked(QWidget* window)
    {
        bool ok = false;
        const int fd = qEnvironmentVariableIntValue("TILLORA_STARTUP_PROBE", &ok);
        if (!window || !ok || fd < 0)
            return;
        // Nothing the program starts (a helper process) keeps the reader waiting.
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        QCoreApplication::instance()->installEventFilter(new TStartupProbe(window, fd));
    }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (receiver == this)
            return false;
        ++fEvents;
        if (!fFramePainted && event->type() == QEvent::Paint && fWindow && receiver->isWidgetType()
            && static_cast<QWidget*>(receiver)->window() == fWindow) {
            fFramePainted = true;
            // The frame is on the screen once the paint pass that delivers this event has ended.
            QMetaObject::invokeMethod(this, [this] { FirstFrame(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    TStartupProbe(QWidget* window, int fd) : QObject(window), fWindow(window), fFd(fd) {}

    static qint64 Ns(clockid_t clock)
    {
        timespec ts{};
        clock_gettime(clock, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }

    static long PeakResidentKb()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
        return -1;
    }

    void Write(const QByteArray& line) const
    {
        const ssize_t written = ::write(fFd, line.constData(), size_t(line.size()));
        Q_UNUSED(written);
    }

    void FirstFrame()
    {
        const qint64 wall = Ns(CLOCK_MONOTONIC), cpu = Ns(CLOCK_PROCESS_CPUTIME_ID);
        Write("first-frame " + QByteArray::number(wall) + ' ' + QByteArray::number(cpu) + ' '
              + QByteArray::number(qlonglong(PeakResidentKb())) + '\n');
        LookForIdle();
    }

    // Usable once a turn of the loop has passed in which nothing but this look was delivered.
    void LookForIdle()
    {
        fEventsAtLook = fEvents;
        QMetaObject::invokeMethod(this, [this] {
            if (fEvents != fEventsAtLook) {
                LookForIdle();
                return;
            }
            const qint64 wall = Ns(CLOCK_MONOTONIC), cpu = Ns(CLOCK_PROCESS_CPUTIME_ID);
            Write("usable " + QByteArray::number(wall) + ' ' + QByteArray::number(cpu) + '\n');
            ::close(fFd);
            QCoreApplication::instance()->removeEventFilter(this);
            if (fWindow)
                fWindow->close();
        }, Qt::QueuedConnection);
    }

    QPointer<QWidget> fWindow;
    int fFd;
    bool fFramePainted = false;
    quint64 fEvents = 0;
    quint64 fEventsAtLook = 0;
};
