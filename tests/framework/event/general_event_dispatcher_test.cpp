/*
 * Checks a dispatcher with integer keys whose passes follow other rules than those of the event
 * centre. Listeners without arguments run before those that take the array, additions made during
 * a pass wait for the next one, and a removal takes the entry out at once, so the pass has to
 * correct its position. The dispatcher is an ordinary member of the fixture, so each test starts
 * with an empty one and needs no reset. Some tests look into the stored lists through Find.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "framework/event/general_event_dispatcher.hpp"

using namespace Framework::Event;

namespace {

class Receiver : public Engine::Component {
public:
    void OnEvent() { ++calls; }
    int calls = 0;
};

struct GeneralEventDispatcherTest : ::testing::Test {
    GeneralEventDispatcher dispatcher;
    std::vector<std::string> calls;
    Callback Record(std::string name) {
        return [this, name] { calls.push_back(name); };
    }
};

TEST_F(GeneralEventDispatcherTest, NoArgumentListenersRunFirstAndOnce) {
    const Callback plain = Record("plain");
    dispatcher.Observe(5, CallbackWithParams([this](const ObjectArray& a) { calls.push_back(std::to_string(a.size())); }));
    dispatcher.Observe(5, plain);
    dispatcher.Observe(5, plain);
    dispatcher.Dispatch(5, ObjectArray{1, 2});
    // The listener with arguments was registered first and still runs last, and the doubled plain
    // listener is called once.
    EXPECT_EQ(calls, (std::vector<std::string>{"plain", "2"}));
    dispatcher.Dispatch(6, {});  // never observed
    dispatcher.Ignore(6, plain);
    dispatcher.Ignore(5, plain);
    dispatcher.Dispatch(5, {});
    // The "0" is the size of the empty array: the listener with arguments still runs after the
    // plain one was ignored.
    EXPECT_EQ(calls, (std::vector<std::string>{"plain", "2", "0"}));
}

TEST_F(GeneralEventDispatcherTest, ListenersAddedDuringAPassWaitForTheNext) {
    const Callback late = Record("late");
    dispatcher.Observe(1, Callback([&] {
        calls.push_back("first");
        dispatcher.Observe(1, late);
    }));
    dispatcher.Dispatch(1, {});
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    dispatcher.Dispatch(1, {});
    // In the second pass "first" registers the same callback again, which adds nothing, so "late"
    // runs once.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first", "late"}));
}

TEST_F(GeneralEventDispatcherTest, AdditionsThatMoveTheListWhileAListenerRunsAreSafe) {
    auto state = std::make_shared<std::string>("alive");
    dispatcher.Observe(1, Callback([this, state] {
        for (int i = 0; i < 20; ++i) dispatcher.Observe(1, Callback([] {}));
        calls.push_back(*state);
    }));
    dispatcher.Dispatch(1, {});
    EXPECT_EQ(calls, std::vector<std::string>{"alive"});
    // One original and twenty additions. Callbacks made from separate lambda objects aren't taken
    // as duplicates, even when the same expression creates them.
    EXPECT_EQ(dispatcher.Find(1)->callbacks.size(), 21u);
}

// Removal shifts later listeners forward; the pass still calls every remaining listener once,
// never one that was removed before its turn, and never reads past the end.
TEST_F(GeneralEventDispatcherTest, RemovalDuringAPassSkipsNobodyAndReadsNothingPastTheEnd) {
    const Callback a = Record("a"), c = Record("c"), d = Record("d");
    // Declared before it is assigned, since the lambda refers to it by reference in order to
    // remove itself.
    Callback b;
    b = Callback([&] {
        calls.push_back("b");
        // Take the list a, b, c, d with b running at index 1. Removing a and then b moves c from
        // index 2 to 0, so the pass has to step its position back twice, or it would skip c.
        // Removing d shortens the list, so the end has to be read anew as well.
        dispatcher.Ignore(1, a);  // before the position
        dispatcher.Ignore(1, b);  // itself
        dispatcher.Ignore(1, d);  // not reached yet
    });
    for (const auto& l : {a, b, c, d}) dispatcher.Observe(1, l);
    dispatcher.Dispatch(1, {});
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"}));
    calls.clear();
    dispatcher.Dispatch(1, {});
    // Only c survived the first pass, so the removals last beyond it.
    EXPECT_EQ(calls, std::vector<std::string>{"c"});
}

TEST_F(GeneralEventDispatcherTest, ALastListenerRemovingEveryoneEndsThePass) {
    const Callback a = Record("a");
    Callback last;
    last = Callback([&] {
        calls.push_back("last");
        dispatcher.Ignore(1, a);
        dispatcher.Ignore(1, last);
    });
    dispatcher.Observe(1, a);
    dispatcher.Observe(1, last);
    dispatcher.Dispatch(1, {});
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "last"}));
    // The list is empty, but the key itself stays known, so Find still returns an entry.
    EXPECT_TRUE(dispatcher.Find(1)->callbacks.empty());
}

TEST_F(GeneralEventDispatcherTest, DeadListenersAreRemovedAndNotCalled) {
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    auto* receiver = Engine::GameObject::Create("r")->AddComponent<Receiver>();
    dispatcher.Observe(2, Callback::Bind<&Receiver::OnEvent>(receiver));
    dispatcher.Observe(2, Record("alive"));
    Engine::Object::Destroy(receiver);
    dispatcher.Dispatch(2, {});
    // Reading the receiver is still allowed because no frame has run since Destroy, so its memory
    // hasn't been freed.
    EXPECT_EQ(receiver->calls, 0);
    EXPECT_EQ(calls, std::vector<std::string>{"alive"});
    // The pass took the dead entry out of the list instead of just passing over it.
    EXPECT_EQ(dispatcher.Find(2)->callbacks.size(), 1u);
}

}  // namespace
