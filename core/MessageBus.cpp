#include "core/MessageBus.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QtGlobal>

#include <algorithm>

TMessageManager& TMessageManager::DefaultManager()
{
    static TMessageManager manager;
    return manager;
}

int TMessageManager::SubscribeToMessage(std::type_index messageClass, TListener listener)
{
    auto entry = std::make_shared<TEntry>();
    entry->Id = fNextId++;
    entry->Listener = std::move(listener);
    fListeners[messageClass].push_back(entry);
    return entry->Id;
}

void TMessageManager::Unsubscribe(std::type_index messageClass, int id)
{
    auto it = fListeners.find(messageClass);
    if (it == fListeners.end())
        return;
    auto& list = it->second;
    for (auto e = list.begin(); e != list.end(); ++e) {
        if ((*e)->Id == id) {
            // A delivery in progress holds its own snapshot; the flag keeps it from calling this one.
            (*e)->Removed = true;
            list.erase(e);
            return;
        }
    }
}

int TMessageManager::ListenerCount(std::type_index messageClass) const
{
    auto it = fListeners.find(messageClass);
    return it == fListeners.end() ? 0 : int(it->second.size());
}

void TMessageManager::SendMessage(const void* sender, std::shared_ptr<const TMessageBase> message)
{
    if (!message)
        return;
    auto* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The listener lists belong to the main thread; a worker's message waits its turn there.
        qWarning("TMsg: message sent off the main thread; delivered later on the main thread");
        QMetaObject::invokeMethod(
            app, [this, sender, message] { Deliver(sender, *message); }, Qt::QueuedConnection);
        return;
    }
    Deliver(sender, *message);
}

void TMessageManager::Deliver(const void* sender, const TMessageBase& message)
{
    auto it = fListeners.find(std::type_index(typeid(message)));
    if (it == fListeners.end() || it->second.empty())
        return;
    // Listeners that subscribe during this delivery wait for the next send; nested sends are fine
    // because each delivery walks its own snapshot.
    const auto snapshot = it->second;
    for (const auto& entry : snapshot) {
        if (entry->Removed)
            continue;
        entry->Listener(sender, message);
    }
}
