/*
 * Runs a dispatcher that delivers payloads to subscribers by route name. Observe hands out an id,
 * Dispatch calls the subscribers of a route in the order they subscribed, and Ignore or IgnoreAll
 * take them off again. The fixture holds one dispatcher and one list of strings; callbacks made by
 * Record append to that list, so a single comparison checks order and content together. The later
 * tests change subscriptions, or lose the subscriber, around a delivery.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "framework/event/network_event_dispatcher.hpp"

using namespace Framework::Event;
using DataCallback = NetworkEventInfo::DataCallback;
using DataCallbackWithParams = NetworkEventInfo::DataCallbackWithParams;

namespace {

// A callback target that is an engine object, so a test can destroy it while its subscription
// still stands.
class Receiver : public Engine::Component {
public:
    void OnData(const std::any&) { ++calls; }
    int calls = 0;
};

struct NetworkEventDispatcherTest : ::testing::Test {
    NetworkEventDispatcher dispatcher;
    std::vector<std::string> calls;
    // The payload must hold a std::string, since std::any_cast throws for another type. The name
    // is captured by value and outlives the argument.
    DataCallback Record(std::string name) {
        return [this, name](const std::any& data) { calls.push_back(name + ":" + std::any_cast<std::string>(data)); };
    }
};

TEST_F(NetworkEventDispatcherTest, IdsCountFromOneAndInvalidSubscriptionsGetZero) {
    EXPECT_EQ(dispatcher.Observe("a", -1, Record("f")), 1u);
    EXPECT_EQ(dispatcher.Observe("b", -1, Record("g")), 2u);
    EXPECT_EQ(dispatcher.Observe("", -1, Record("h")), 0u);
    EXPECT_EQ(dispatcher.Observe("a", -1, DataCallback{}), 0u);
    EXPECT_EQ(dispatcher.SubscriptionCount("a"), 1u);
}

TEST_F(NetworkEventDispatcherTest, DeliveriesCountDown) {
    const std::uint32_t twice = dispatcher.Observe("a", 2, Record("twice"));
    dispatcher.Observe("a", 1, Record("one"));
    dispatcher.Observe("a", 0, Record("zero"));
    dispatcher.Observe("a", -1, Record("always"));
    for (int i = 0; i < 3; ++i) dispatcher.Dispatch("a", std::any(std::to_string(i)));
    // A count of 0 acts like 1: "one" and "zero" both leave after pass 0. "twice" leaves after
    // pass 1, and -1 never runs out.
    EXPECT_EQ(calls, (std::vector<std::string>{"twice:0", "one:0", "zero:0", "always:0", "twice:1", "always:1",
                                               "always:2"}));
    EXPECT_TRUE(dispatcher.IsPooled(twice));
    EXPECT_EQ(dispatcher.SubscriptionCount("a"), 1u);
    dispatcher.Dispatch("never", std::any(std::string("x")));
}

TEST_F(NetworkEventDispatcherTest, ExtraArgumentsComeBackAtEveryDelivery) {
    std::vector<int> seen;
    dispatcher.Observe("r", -1, DataCallbackWithParams([&](const std::any& data, const ObjectArray& args) {
                           seen.push_back(std::any_cast<int>(data) + std::any_cast<int>(args.at(0)));
                       }),
                       ObjectArray{100});
    // The 100 is stored with the subscription and added to each payload: 1 + 100 = 101, then 2 +
    // 100 = 102.
    dispatcher.Dispatch("r", std::any(1));
    dispatcher.Dispatch("r", std::any(2));
    EXPECT_EQ(seen, (std::vector<int>{101, 102}));
}

TEST_F(NetworkEventDispatcherTest, PooledRecordsComeBackFirstInFirstOutWithTheirIds) {
    const std::uint32_t first = dispatcher.Observe("a", -1, Record("1"));
    dispatcher.Observe("a", -1, Record("2"));
    dispatcher.IgnoreAll("a");
    EXPECT_EQ(dispatcher.SubscriptionCount("a"), 0u);
    // IgnoreAll pools the records in order, and the next Observe takes the oldest one with its id.
    // An id kept from before IgnoreAll can therefore name a subscription on another route.
    EXPECT_EQ(dispatcher.Observe("b", -1, Record("3")), first);
    dispatcher.Dispatch("a", std::any(std::string("x")));
    EXPECT_TRUE(calls.empty());
}

TEST_F(NetworkEventDispatcherTest, IgnoreClearsTheCallersId) {
    std::uint32_t id = dispatcher.Observe("a", -1, Record("f"));
    std::uint32_t unknownRoute = id;
    // A route without subscriptions leaves the caller's variable alone. On a known route the
    // variable is zeroed even when the id matches nothing, as with 999 below.
    dispatcher.Ignore("b", unknownRoute);
    EXPECT_EQ(unknownRoute, id);

    std::uint32_t stray = 999;
    dispatcher.Ignore("a", stray);
    EXPECT_EQ(stray, 0u);
    EXPECT_EQ(dispatcher.SubscriptionCount("a"), 1u);

    dispatcher.Ignore("a", id);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(dispatcher.SubscriptionCount("a"), 0u);
    EXPECT_EQ(dispatcher.PoolCount(), 0u);  // an ignored record is not pooled
}

TEST_F(NetworkEventDispatcherTest, ChangingTheRouteFromItsOwnCallbackFailsThePass) {
    // Declared before Observe because the callback captures it by reference; it holds the real id
    // by the time Dispatch runs.
    std::uint32_t self = 0;
    self = dispatcher.Observe("a", 1, DataCallback([&](const std::any&) {
                                  calls.push_back("self");
                                  dispatcher.Ignore("a", self);
                              }));
    dispatcher.Observe("a", 1, Record("next"));
    // The change is noticed after the callback returns, so the pass ends before "next" is reached.
    EXPECT_THROW(dispatcher.Dispatch("a", std::any(std::string("x"))), InvalidOperationError);
    EXPECT_EQ(calls, std::vector<std::string>{"self"});
    EXPECT_EQ(self, 0u);
    // The sweep did not run: the once-only subscription is still there and still delivers.
    dispatcher.Dispatch("a", std::any(std::string("y")));
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "next:y"}));
}

TEST_F(NetworkEventDispatcherTest, SubscribingOrClearingFromACallbackFailsEvenOnTheLastRecord) {
    // The route has a single record, so the failure can't come from fetching a following one; the
    // change is checked at the end of the pass too.
    dispatcher.Observe("a", -1, DataCallback([&](const std::any&) { dispatcher.Observe("a", -1, Record("new")); }));
    EXPECT_THROW(dispatcher.Dispatch("a", std::any(std::string("x"))), InvalidOperationError);
    dispatcher.IgnoreAll("a");
    dispatcher.Observe("a", -1, DataCallback([&](const std::any&) { dispatcher.IgnoreAll("a"); }));
    EXPECT_THROW(dispatcher.Dispatch("a", std::any(std::string("x"))), InvalidOperationError);
    // Other routes may change freely.
    dispatcher.Observe("c", -1, DataCallback([&](const std::any&) { dispatcher.Observe("d", -1, Record("d")); }));
    EXPECT_NO_THROW(dispatcher.Dispatch("c", std::any(std::string("x"))));
}

TEST_F(NetworkEventDispatcherTest, DeadSubscribersAreSkippedButStillCountedDown) {
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    auto* receiver = Engine::GameObject::Create("r")->AddComponent<Receiver>();
    const std::uint32_t id = dispatcher.Observe("a", 2, DataCallback::Bind<&Receiver::OnData>(receiver));
    Engine::Object::Destroy(receiver);
    dispatcher.Dispatch("a", std::any(1));
    EXPECT_EQ(receiver->calls, 0);
    // The first delivery reaches nobody but still lowers the count from 2 to 1; the second brings
    // it to 0 and the record is pooled.
    EXPECT_EQ(dispatcher.SubscriptionCount("a"), 1u);
    dispatcher.Dispatch("a", std::any(1));
    EXPECT_TRUE(dispatcher.IsPooled(id));
}

}  // namespace
