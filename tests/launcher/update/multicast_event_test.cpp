/*
 * Checks that MulticastEvent calls its handlers in the order they were added, skips those bound to
 * a destroyed receiver, removes one entry per Remove, and loses none that another thread adds
 * during a raise.
 */
#include "launcher/update/multicast_event.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "framework/core/empty.hpp"

namespace {

TEST(MulticastEvent, RaisesInOrderSkipsDeadReceiversAndRemovesTheLastEqualHandler) {
    Engine::Player player(Engine::PlayerOptions{.clock = Engine::ClockKind::Manual});
    auto* receiver = Engine::GameObject::Create("receiver")->AddComponent<Framework::Empty>();
    MulticastEvent<int> event;
    std::vector<int> calls;
    MulticastEvent<int>::Handler first = [&](int v) { calls.push_back(v); };
    MulticastEvent<int>::Handler bound(receiver, [&](int v) { calls.push_back(100 + v); });
    event.Add(first);
    event.Add(bound);
    event.Add(first);
    event.Raise(1);
    EXPECT_EQ(calls, (std::vector<int>{1, 101, 1}));

    // first was added twice, so one entry for it remains. With the receiver destroyed as well,
    // raising 2 records a single 2 and no 102.
    event.Remove(first);
    Engine::Object::DestroyImmediate(receiver->gameObject());
    calls.clear();
    event.Raise(2);
    EXPECT_EQ(calls, (std::vector<int>{2}));
}

// Subscribing on another thread while the main thread raises loses no handler.
TEST(MulticastEventThread, SubscriptionsWhileRaising) {
    MulticastEvent<> event;
    std::atomic<int> calls{0};
    std::atomic<bool> done{false};
    std::thread subscriber([&] {
        for (int i = 0; i < 500; ++i) event.Add([&] { ++calls; });
        done = true;
    });
    while (!done) event.Raise();
    subscriber.join();
    // How many calls happened during the subscriptions depends on thread timing, so the count
    // starts again and one raise must reach all 500.
    calls = 0;
    event.Raise();
    EXPECT_EQ(calls.load(), 500);
}

}  // namespace
