#pragma once
// The program's publish-and-subscribe bus. Every value travels wrapped in a TMessage<T>; listeners
// are kept per message class and delivered to synchronously, on the main thread, in the order they
// subscribed.
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

class TMessageBase
{
public:
    virtual ~TMessageBase() = default;
};

// The message class carrying one T: the copy of the value sent.
template <class T>
class TMessage final : public TMessageBase
{
public:
    explicit TMessage(T value) : fValue(std::move(value)) {}
    const T& Value() const { return fValue; }

private:
    T fValue;
};

// Listener lists keyed by the exact message class. Ids are unique within the run.
class TMessageManager
{
public:
    using TListener = std::function<void(const void* sender, const TMessageBase& message)>;

    static TMessageManager& DefaultManager();

    int SubscribeToMessage(std::type_index messageClass, TListener listener);
    // Removes the listener; it is not called again, also when this happens during a delivery.
    void Unsubscribe(std::type_index messageClass, int id);
    // Delivers to the listeners of the message's exact class that were subscribed when the delivery
    // began. A send off the main thread is handed to the main thread instead (it then runs later).
    void SendMessage(const void* sender, std::shared_ptr<const TMessageBase> message);

    int ListenerCount(std::type_index messageClass) const;

private:
    struct TEntry
    {
        int Id = 0;
        TListener Listener;
        bool Removed = false;
    };
    void Deliver(const void* sender, const TMessageBase& message);

    std::unordered_map<std::type_index, std::vector<std::shared_ptr<TEntry>>> fListeners;
    int fNextId = 1;
};

class TMsg
{
public:
    TMsg() = delete;

    // Sends a copy of the value to every subscriber of T; when it returns, every listener has run.
    template <class T>
    static void Send(const T& value)
    {
        SendFrom<T>(nullptr, value);
    }

    // As Send, naming the sender (the REST table broadcasts its result this way).
    template <class T>
    static void SendFrom(const void* sender, const T& value)
    {
        TMessageManager::DefaultManager().SendMessage(sender, std::make_shared<const TMessage<T>>(value));
    }

    // Each handler gets its own copy of the value, so one handler's changes never reach the next.
    // An empty handler gives a valid id whose listener ignores every message.
    template <class T>
    static int Subscribe(std::function<void(T)> handler)
    {
        return TMessageManager::DefaultManager().SubscribeToMessage(
            std::type_index(typeid(TMessage<T>)),
            [handler = std::move(handler)](const void*, const TMessageBase& message) {
                if (!handler)
                    return;
                handler(static_cast<const TMessage<T>&>(message).Value());
            });
    }

    template <class T>
    static void UnSubscribe(int id)
    {
        TMessageManager::DefaultManager().Unsubscribe(std::type_index(typeid(TMessage<T>)), id);
    }

    template <class T>
    static int SubscriberCount()
    {
        return TMessageManager::DefaultManager().ListenerCount(std::type_index(typeid(TMessage<T>)));
    }
};
