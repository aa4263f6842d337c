/*
 * Checks how three in-process channels deliver values: one buffers until somebody subscribes, one
 * hands a stored value to later subscribers, and one keeps a value per key but delivers only those
 * of its own key. Each test publishes and subscribes with a lambda that appends to a local vector.
 * It then pumps the event loop, because nothing arrives inside publish itself. The subscriptions
 * are held in named locals so that they live while the loop runs.
 */
#include "core/pub_sub_queue.h"
#include "core/pub_sub_replay.h"
#include "core/single_keyed_pub_sub_replay.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <vector>

namespace fw {
namespace {

using test::processEventsUntil;

TEST(PubSubQueueTest, BufferedValuesGoNewestFirstToTheFirstSubscriberOnly) {
    PubSubQueue<int> queue;
    queue.publish(1);
    queue.publish(2);
    queue.publish(3);
    std::vector<int> first;
    std::vector<int> second;
    Subscription a = queue.subscribe(nullptr, [&](int v) { first.push_back(v); });
    // The first subscribe has already claimed the buffer, although no event has run yet, so this
    // listener sees only the 4 published after it joined.
    Subscription b = queue.subscribe(nullptr, [&](int v) { second.push_back(v); });
    queue.publish(4);
    ASSERT_TRUE(processEventsUntil([&] { return first.size() == 4 && second.size() == 1; }));
    EXPECT_EQ(first, (std::vector<int>{3, 2, 1, 4}));
    EXPECT_EQ(second, (std::vector<int>{4}));
}

TEST(PubSubQueueTest, ValuesAreBufferedAgainOnceTheLastSubscriberCancels) {
    PubSubQueue<int> queue;
    std::vector<int> seen;
    Subscription a = queue.subscribe(nullptr, [&](int v) { seen.push_back(v); });
    a.cancel();
    queue.publish(7);
    EXPECT_EQ(queue.bufferedCount(), 1u);
    Subscription b = queue.subscribe(nullptr, [&](int v) { seen.push_back(v); });
    ASSERT_TRUE(processEventsUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<int>{7}));
}

TEST(PubSubQueueTest, DeliveryIsLaterAndStopsWithTheSubscription) {
    PubSubQueue<int> queue;
    std::vector<int> seen;
    Subscription a = queue.subscribe(nullptr, [&](int v) { seen.push_back(v); });
    queue.publish(1);
    EXPECT_TRUE(seen.empty());  // never delivered inside publish
    a.cancel();                 // a value already on its way is not delivered after cancel
    // Gives the cancelled delivery its chance to run; without this the last check would hold even
    // if cancel did nothing.
    test::drainEvents();
    EXPECT_TRUE(seen.empty());
}

TEST(PubSubReplayTest, StoredValueWinsOverTheInitializer) {
    int initializerRuns = 0;
    PubSubReplay<int> replay([&](PubSubReplay<int>& self) {
        ++initializerRuns;
        self.publish(99);
    });
    // A value stored before the first subscribe makes the initializer unnecessary, so its 99 must
    // never show up.
    replay.publish(5);
    std::vector<int> seen;
    Subscription s = replay.subscribe(nullptr, [&](int v) { seen.push_back(v); });
    ASSERT_TRUE(processEventsUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<int>{5}));
    EXPECT_EQ(initializerRuns, 0);
}

TEST(PubSubReplayTest, InitializerRunsOnceForListenersThatStartBeforeItFinishes) {
    int initializerRuns = 0;
    PubSubReplay<int>* channel = nullptr;
    PubSubReplay<int> replay([&](PubSubReplay<int>& self) {
        ++initializerRuns;
        channel = &self;  // publishes later, like a slow load
    });
    std::vector<int> first;
    std::vector<int> second;
    Subscription a = replay.subscribe(nullptr, [&](int v) { first.push_back(v); });
    Subscription b = replay.subscribe(nullptr, [&](int v) { second.push_back(v); });
    // No event has been processed yet, so the initializer must have run inside a subscribe call.
    // It has published nothing so far, and the second subscribe must not start it again.
    ASSERT_NE(channel, nullptr);
    channel->publish(42);
    ASSERT_TRUE(processEventsUntil([&] { return !first.empty() && !second.empty(); }));
    EXPECT_EQ(first, (std::vector<int>{42}));
    EXPECT_EQ(second, (std::vector<int>{42}));
    EXPECT_EQ(initializerRuns, 1);
}

TEST(SingleKeyedPubSubReplayTest, NewListenerGetsTheValueTwiceAndOthersOnceMore) {
    int initializerRuns = 0;
    SingleKeyedPubSubReplay<QString, int> channel(QStringLiteral("own"),
                                                  [&](auto& self, const QString&) {
                                                      ++initializerRuns;
                                                      self.publish(1);
                                                  });
    std::vector<int> first;
    Subscription a = channel.subscribe(nullptr, [&](int v) { first.push_back(v); });
    ASSERT_TRUE(processEventsUntil([&] { return first.size() == 1; }));
    std::vector<int> second;
    Subscription b = channel.subscribe(nullptr, [&](int v) { second.push_back(v); });
    // The second listener receives 1 twice and the first receives it once more, which makes two
    // each. The initializer count stays at 1, so the repeats come from the stored value.
    ASSERT_TRUE(processEventsUntil([&] { return second.size() == 2 && first.size() == 2; }));
    EXPECT_EQ(initializerRuns, 1);
    EXPECT_EQ(second, (std::vector<int>{1, 1}));
}

TEST(SingleKeyedPubSubReplayTest, OtherKeyIsStoredSilently) {
    SingleKeyedPubSubReplay<QString, int> channel(
        QStringLiteral("own"), [](auto& self, const QString&) { self.publish(7); });
    std::vector<int> seen;
    // Publishing under another key fills only that key's slot: the initializer still runs for
    // "own", and the listener gets 7 but not 3.
    channel.publish(3, QStringLiteral("other"));
    EXPECT_EQ(channel.valueFor(QStringLiteral("other")), 3);
    Subscription a = channel.subscribe(nullptr, [&](int v) { seen.push_back(v); });
    ASSERT_TRUE(processEventsUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<int>{7}));
}

}  // namespace
}  // namespace fw
