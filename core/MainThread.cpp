#include "core/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <mutex>

namespace {

std::mutex gMutex;
QObject* gApplication = nullptr;   // guarded by gMutex; read by workers instead of the application's own pointer

// Runs on the main thread first thing in the application's destructor, before Qt clears its own
// pointer and waits for the pool's workers.
void Forget()
{
    std::lock_guard lock(gMutex);
    gApplication = nullptr;
}

} // namespace

namespace MainThread {

void Prepare()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread())
        return;
    std::lock_guard lock(gMutex);
    if (gApplication == app)
        return;
    gApplication = app;
    qAddPostRoutine(Forget);
}

void Post(std::function<void()> work)
{
    // Under the lock the application cannot go: Forget waits for a hand-over under way.
    std::lock_guard lock(gMutex);
    if (gApplication)
        QMetaObject::invokeMethod(gApplication, std::move(work), Qt::QueuedConnection);
}

} // namespace MainThread
