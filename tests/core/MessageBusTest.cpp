/*
 * Tests the typed message bus TMsg, where handlers subscribe per message type and receive each
 * sent value. The tests cover delivery order, exact-type matching, nested sends, and subscribing
 * or unsubscribing while a send is running. Every test shares the one process-wide bus, so the
 * fixture records how to release each subscription it makes and releases them all in TearDown. One
 * test bypasses TMsg and subscribes on TMessageManager's default manager directly, to see the
 * sender pointer that typed handlers never receive.
 */
#include "core/MessageBus.h"
#include "core/Messages.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

namespace {

// Subscriptions made by a test are released when it ends, so tests never see each other's handlers.
class MessageBus : public ::testing::Test
{
protected:
    // Subscribes the handler for type T and stores a closure that unsubscribes the same id under
    // the same T. Ids a test releases early, such as those released inside a handler, are released
    // a second time in TearDown.
    template <class T>
    int Sub(std::function<void(T)> handler)
    {
        const int id = TMsg::Subscribe<T>(std::move(handler));
        // The id is captured by value because the closure runs after Sub has returned.
        fCleanup.push_back([id] { TMsg::UnSubscribe<T>(id); });
        return id;
    }
    // gtest runs TearDown even after a failed ASSERT has left the test body, so handlers capturing
    // the body's locals never outlive them.
    void TearDown() override
    {
        for (auto& f : fCleanup)
            f();
    }
    // One closure per subscription, run in the order the subscriptions were made.
    std::vector<std::function<void()>> fCleanup;
};

} // namespace

TEST_F(MessageBus, EverySubscriberGetsItsOwnCopyOfTheValueInSubscriptionOrder)
{
    QStringList seen;
    // The first handler takes the message by value and changes its copy; the second handler and
    // the caller's sent value must still hold the original text.
    Sub<TUpdateMessage>([&](TUpdateMessage m) {
        seen << QStringLiteral("1:%1:%2").arg(m.Text).arg(m.Visible);
        m.Text = QStringLiteral("changed");  // must not reach the next handler
    });
    Sub<TUpdateMessage>([&](const TUpdateMessage& m) { seen << QStringLiteral("2:%1:%2").arg(m.Text).arg(m.Visible); });

    TUpdateMessage sent{true, QStringLiteral("Nieuwe versie")};
    TMsg::Send(sent);

    // Visible is a bool, which arg formats as 1. The order follows subscription order: handler 1
    // before handler 2.
    EXPECT_EQ(seen, (QStringList{"1:Nieuwe versie:1", "2:Nieuwe versie:1"}));
    EXPECT_EQ(sent.Text, QStringLiteral("Nieuwe versie"));
}

TEST_F(MessageBus, DeliversByExactTypeOnly)
{
    int orders = 0, visitors = 0;
    // Each handler adds its id to a separate counter, so a message reaching the wrong type would
    // show up as an extra amount.
    Sub<TOrderIdMessage>([&](TOrderIdMessage m) { orders += m.OrderId; });
    Sub<TVisitorMessage>([&](TVisitorMessage m) { visitors += m.VisitorId; });

    TMsg::Send(TOrderIdMessage{7});
    TMsg::Send(TVisitorMessage{40});
    TMsg::Send(TShowIsLoaded{});  // nobody listens: nothing happens

    EXPECT_EQ(orders, 7);
    EXPECT_EQ(visitors, 40);
}

TEST_F(MessageBus, EmptyHandlerGetsAnIdAndIgnoresMessages)
{
    // A null handler is still stored and given a positive id; sending to it must do nothing rather
    // than throw.
    const int id = Sub<TBindCardMessage>(nullptr);
    EXPECT_GT(id, 0);
    EXPECT_NO_THROW(TMsg::Send(TBindCardMessage{}));
}

TEST_F(MessageBus, UnsubscribingDuringDeliveryStopsThatHandlerAtOnce)
{
    int firstCalls = 0, secondCalls = 0, thirdCalls = 0;
    int secondId = 0, firstId = 0;
    // First Send: handler one runs, then removes handler two and itself, so handler two is skipped
    // and handler three runs (1, 0, 1). Second Send: only handler three runs, which gives 1, 0, 2
    // and one subscriber left.
    firstId = Sub<TOrderIsLoaded>([&](TOrderIsLoaded) {
        ++firstCalls;
        TMsg::UnSubscribe<TOrderIsLoaded>(secondId);  // another one, later in the list
        TMsg::UnSubscribe<TOrderIsLoaded>(firstId);   // and itself
    });
    secondId = Sub<TOrderIsLoaded>([&](TOrderIsLoaded) { ++secondCalls; });
    Sub<TOrderIsLoaded>([&](TOrderIsLoaded) { ++thirdCalls; });

    TMsg::Send(TOrderIsLoaded{});
    TMsg::Send(TOrderIsLoaded{});

    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(thirdCalls, 2);
    EXPECT_EQ(TMsg::SubscriberCount<TOrderIsLoaded>(), 1);
}

TEST_F(MessageBus, NestedSendsAreDeliveredInsideTheCurrentDelivery)
{
    QStringList log;
    // Each nested Send completes before the outer handler continues. For 1 the trace is: order 1,
    // then order 2 and order 3 in full, then memo 1 and end 1 last.
    Sub<TOrderIdMessage>([&](TOrderIdMessage m) {
        log << QStringLiteral("order %1").arg(m.OrderId);
        if (m.OrderId < 3)
            TMsg::Send(TOrderIdMessage{m.OrderId + 1});  // same type, recursively
        TMsg::Send(TShowMemoMessage{QStringLiteral("memo %1").arg(m.OrderId)});
        log << QStringLiteral("end %1").arg(m.OrderId);
    });
    Sub<TShowMemoMessage>([&](TShowMemoMessage m) { log << m.Memo; });

    TMsg::Send(TOrderIdMessage{1});

    EXPECT_EQ(log, (QStringList{"order 1", "order 2", "order 3", "memo 3", "end 3", "memo 2",
                                "end 2", "memo 1", "end 1"}));
}

TEST_F(MessageBus, SubscribingDuringDeliveryWaitsForTheNextSend)
{
    int late = 0;
    bool subscribed = false;
    // A handler added during a Send is not called by that Send, only by the next one. The flag
    // keeps a single late handler, so late counts exactly one call.
    Sub<TReloadShowStatus>([&](TReloadShowStatus) {
        if (!subscribed) {
            subscribed = true;
            Sub<TReloadShowStatus>([&](TReloadShowStatus) { ++late; });
        }
    });
    TMsg::Send(TReloadShowStatus{});
    EXPECT_EQ(late, 0);
    TMsg::Send(TReloadShowStatus{});
    EXPECT_EQ(late, 1);
}

TEST_F(MessageBus, ObjectReferencesAndSenderPassUnchanged)
{
    TServerResult result;
    result.Message = QStringLiteral("Klaar");
    TServerResult* received = nullptr;
    const void* receivedSender = nullptr;
    // The pointer payload arrives as the same address. The raw subscription receives the sender
    // given to SendFrom.
    Sub<TServerResult*>([&](TServerResult* r) { received = r; });
    const int rawId = TMessageManager::DefaultManager().SubscribeToMessage(
        typeid(TMessage<TServerResult*>),
        [&](const void* sender, const TMessageBase&) { receivedSender = sender; });
    // A raw subscription is not made through Sub, so its release is pushed by hand with the same
    // typeid.
    fCleanup.push_back([rawId] {
        TMessageManager::DefaultManager().Unsubscribe(typeid(TMessage<TServerResult*>), rawId);
    });

    int table = 0;
    // The int's address only serves as a sender identity to compare against.
    TMsg::SendFrom<TServerResult*>(&table, &result);

    EXPECT_EQ(received, &result);
    EXPECT_EQ(receivedSender, &table);
}

TEST_F(MessageBus, IdsAreUniqueAcrossTypes)
{
    // Ids come from one counter shared by all types, so a and b differ even though their types
    // differ.
    const int a = Sub<TAddRebook>([](TAddRebook) {});
    const int b = Sub<TReloadOrderItems>([](TReloadOrderItems) {});
    EXPECT_NE(a, b);
    // Releasing an id under the wrong type leaves the subscription alone.
    int calls = 0;
    const int c = Sub<TAddRebook>([&](TAddRebook) { ++calls; });
    // c belongs to TAddRebook, so releasing it under TReloadOrderItems must not remove it, and the
    // next Send still reaches it.
    TMsg::UnSubscribe<TReloadOrderItems>(c);
    TMsg::Send(TAddRebook{});
    EXPECT_EQ(calls, 1);
}
