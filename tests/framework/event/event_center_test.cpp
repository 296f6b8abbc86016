/*
 * Pins down what the event center returns and which listeners it calls, in what order, including
 * when listeners are added, ignored or fail in the middle of a pass. The center is static, so the
 * fixture resets it on both sides of a test; many listeners append a name to one list that is then
 * compared in order. A result is either -1, for a key unknown to that form of dispatch, or the
 * number of listeners that ran. The compaction test works on a dispatcher object of its own, and
 * the last test registers through the module host's function table.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/code/module_host.hpp"
#include "framework/event/event_center.hpp"
#include "framework/event/module_events.hpp"

using namespace Framework::Event;

namespace {

class EventCenterTest : public ::testing::Test {
protected:
    void SetUp() override { EventCenter::Reset(); }
    void TearDown() override { EventCenter::Reset(); }
    std::vector<std::string> calls;
    // The callback writes to the fixture through this, so it must not outlive the test; the Reset
    // in TearDown lets go of the registered ones. Tests that ignore a listener later keep the
    // returned Callback and pass that same one again.
    Callback Record(std::string name) {
        return [this, name] { calls.push_back(name); };
    }
};

void Counted();
// Lives outside the fixture, so the test using it must set it to zero first.
int countedCalls = 0;
void Counted() { ++countedCalls; }

// A component, so that a callback can be bound to an object that is destroyed while still
// registered.
class Receiver : public Engine::Component {
public:
    void OnEvent() { ++calls; }
    int calls = 0;
};

TEST_F(EventCenterTest, DispatchResults) {
    EXPECT_EQ(EventCenter::Dispatch(7u), -1);
    EXPECT_EQ(EventCenter::Dispatch(7u, IntArray{1}), -1);
    EXPECT_EQ(EventCenter::StrictDispatch(7u, IntArray{1}), -1);

    // A key known only through an int-array listener.
    int received = 0;
    EventCenter::Observe(7u, CallbackWithIntParams([&](const IntArray& a) { received += a.at(0); }));
    EXPECT_EQ(EventCenter::Dispatch(7u), -1);
    EXPECT_EQ(received, 0);
    // The int listener makes the key known, so a strict pass with floats finds nobody to call and
    // gives 0, not -1.
    EXPECT_EQ(EventCenter::StrictDispatch(7u, FloatArray{1.0f}), 0);
    // One typed listener ran, and the missing no-argument list adds nothing, not -1.
    EXPECT_EQ(EventCenter::Dispatch(7u, IntArray{5}), 1);
    EXPECT_EQ(received, 5);

    // Then with no-argument listeners: typed count plus plain count.
    EventCenter::Observe(7u, Record("a"));
    EventCenter::Observe(7u, Record("b"));
    EXPECT_EQ(EventCenter::Dispatch(7u, IntArray{1}), 3);
    EXPECT_EQ(EventCenter::Dispatch(7u, FloatArray{1.0f}), 2);  // no float list: 0 + 2

    // Without a callback, Ignore forgets the key and its lists, so the result is -1 again and not
    // 0.
    EventCenter::Ignore(7u);
    EXPECT_EQ(EventCenter::Dispatch(7u, IntArray{1}), -1);
}

TEST_F(EventCenterTest, AListenerIsRegisteredOncePerKeyAndShape) {
    countedCalls = 0;
    EventCenter::Observe(7u, Callback(&Counted));
    // A separate Callback object, but equal because it wraps the same function, so it is not
    // added.
    EventCenter::Observe(7u, Callback(&Counted));
    EXPECT_EQ(EventCenter::Dispatch(7u), 1);
    EXPECT_EQ(countedCalls, 1);

    EventCenter::Ignore(7u, Callback(&Counted));
    EXPECT_EQ(EventCenter::Dispatch(7u), 0);  // the list exists; its empty slot is dropped
    EXPECT_EQ(countedCalls, 1);
    // Dropping the last slot leaves the list in place: the key stays known and the result stays 0.
    EXPECT_EQ(EventCenter::Dispatch(7u), 0);
}

TEST_F(EventCenterTest, TypedListenersRunBeforeNoArgumentOnes) {
    EventCenter::Observe(3u, Record("plain"));
    // Registered second on purpose, so that running first can't be explained by the order of
    // registration.
    EventCenter::Observe(3u, CallbackWithParams([this](const ObjectArray& a) {
        calls.push_back("objects:" + std::to_string(a.size()));
    }));
    EXPECT_EQ(EventCenter::Dispatch(3u, ObjectArray{1, std::string("x")}), 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"objects:2", "plain"}));
}

TEST_F(EventCenterTest, EveryListenerOfAPassGetsTheSameArray) {
    std::vector<const UlongArray*> seen;
    for (int i = 0; i < 2; ++i)
        EventCenter::Observe("k", CallbackWithUlongParams([&](const UlongArray& a) { seen.push_back(&a); }));
    // Named rather than passed as a temporary, so its address can be compared with what the
    // listeners saw.
    const UlongArray args{1, 2};
    EXPECT_EQ(EventCenter::StrictDispatch("k", args), 2);
    EXPECT_EQ(seen, (std::vector<const UlongArray*>{&args, &args}));
}

TEST_F(EventCenterTest, StringAndNumberKeySpacesAreSeparate) {
    EventCenter::Observe("5", Record("string"));
    EventCenter::Observe(5u, Record("number"));
    EXPECT_EQ(EventCenter::Dispatch("5"), 1);
    EXPECT_EQ(calls, std::vector<std::string>{"string"});
    EventCenter::IgnoreStrings();
    EXPECT_EQ(EventCenter::Dispatch("5"), -1);
    EXPECT_EQ(EventCenter::Dispatch(5u), 1);
    EventCenter::IgnoreUints();
    EXPECT_EQ(EventCenter::Dispatch(5u), -1);
}

TEST_F(EventCenterTest, AListenerAddedDuringThePassRunsInThatPass) {
    const Callback second = Record("second");
    EventCenter::Observe(1u, Callback([&] {
        calls.push_back("first");
        EventCenter::Observe(1u, second);
    }));
    // The pass doesn't fix its end when it starts: the list grows from one to two while the first
    // listener runs, and both count.
    EXPECT_EQ(EventCenter::Dispatch(1u), 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
}

TEST_F(EventCenterTest, ListenersAddedDuringThePassMayMoveTheListWhileOneRuns) {
    // Twenty additions outgrow the list's room for 8 while the first listener is still running.
    auto state = std::make_shared<int>(0);
    EventCenter::Observe(1u, Callback([this, state] {
        for (int i = 0; i < 20; ++i) EventCenter::Observe(1u, Callback([state] { ++*state; }));
        // Reads the captures after the list has moved, which needs the running callable to stay
        // alive. The count is still 0 because the added listeners run only after this one returns.
        calls.push_back("first:" + std::to_string(*state));
    }));
    EXPECT_EQ(EventCenter::Dispatch(1u), 21);
    EXPECT_EQ(*state, 20);
    EXPECT_EQ(calls, std::vector<std::string>{"first:0"});
}

TEST_F(EventCenterTest, ANestedPassThatShortensTheListEndsTheOuterOneWithoutRepeats) {
    // The nested dispatch drops the two emptied slots in front of the running listener: the outer
    // pass must not read past the shortened list and call "d" a second time.
    const Callback a = Record("a");
    const Callback b = Record("b");
    // Stops the recursion: the nested pass calls this listener again, and it then returns after
    // recording "c".
    bool nested = false;
    EventCenter::Observe(1u, a);
    EventCenter::Observe(1u, b);
    EventCenter::Observe(1u, Callback([&] {
        calls.push_back("c");
        if (nested) return;
        nested = true;
        EventCenter::Ignore(1u, a);
        EventCenter::Ignore(1u, b);
        // With the slots of a and b dropped, the nested pass calls this listener and "d".
        EXPECT_EQ(EventCenter::Dispatch(1u), 2);
    }));
    EventCenter::Observe(1u, Record("d"));
    // The outer pass counts a, b and c. Its next position would be the fourth, but the list now
    // holds two, so it ends; "d" ran once, in the nested pass.
    EXPECT_EQ(EventCenter::Dispatch(1u), 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c", "c", "d"}));
    EXPECT_EQ(EventCenter::Dispatch(1u), 2);
}

TEST_F(EventCenterTest, AListenerIgnoredBeforeItsTurnIsNotCalled) {
    const Callback c = Record("C");
    EventCenter::Observe(1u, Callback([&] {
        calls.push_back("A");
        EventCenter::Ignore(1u, c);
    }));
    EventCenter::Observe(1u, Record("B"));
    EventCenter::Observe(1u, c);
    EXPECT_EQ(EventCenter::Dispatch(1u), 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B"}));
}

TEST_F(EventCenterTest, ListenersMayIgnoreThemselvesOrTheirKeyWhileRunning) {
    // The lambdas own captured state; under the sanitizers a freed callable would show here.
    auto name = std::make_shared<std::string>("self");
    Callback self;
    self = Callback([this, name, &self] {
        EventCenter::Ignore(2u, self);
        calls.push_back(*name);
    });
    EventCenter::Observe(2u, self);
    EventCenter::Observe(2u, Callback([this, name] {
        EventCenter::Ignore(2u);  // forget the key: the pass goes on with the lists it holds
        calls.push_back(*name + "-forget");
    }));
    EventCenter::Observe(2u, Record("after"));
    self = {};
    // From here only the listeners' captures keep the string alive.
    name.reset();
    // "after" still runs although its key was forgotten before its turn.
    EXPECT_EQ(EventCenter::Dispatch(2u), 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "self-forget", "after"}));
    EXPECT_EQ(EventCenter::Dispatch(2u), -1);
}

TEST_F(EventCenterTest, DeadReceiversAreDroppedUnseen) {
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    auto* receiver = Engine::GameObject::Create("r")->AddComponent<Receiver>();
    const auto bound = Callback::Bind<&Receiver::OnEvent>(receiver);
    EventCenter::Observe(4u, bound);
    EventCenter::Observe(4u, Callback::Bind<&Receiver::OnEvent>(receiver));  // equal: not added
    EXPECT_EQ(EventCenter::Dispatch(4u), 1);
    EXPECT_EQ(receiver->calls, 1);
    Engine::Object::Destroy(receiver->gameObject());
    // Destroy leaves the object in memory until the frame runs, yet its listener is already
    // skipped; the check after the frame covers the freed object.
    EXPECT_EQ(EventCenter::Dispatch(4u), 0);
    player.RunFrame();  // frees the object
    EXPECT_EQ(EventCenter::Dispatch(4u), 0);
}

TEST_F(EventCenterTest, AFailingListenerEndsThePassAndSkipsCompaction) {
    const Callback gone = Record("gone");
    EventCenter::Observe(6u, gone);
    EventCenter::Observe(6u, Callback([] { throw std::runtime_error("boom"); }));
    EventCenter::Observe(6u, Record("later"));
    EventCenter::Ignore(6u, gone);
    // The emptied slot of "gone" comes first and is passed over, then the throw leaves Dispatch
    // before "later" gets its turn.
    EXPECT_THROW(EventCenter::Dispatch(6u), std::runtime_error);
    EXPECT_TRUE(calls.empty());
    EXPECT_THROW(EventCenter::Dispatch(6u), std::runtime_error);  // the listener stays registered
}

TEST_F(EventCenterTest, IgnoringEmptiesSlotsAndCompactionDropsThem) {
    EventDispatcher<std::uint32_t> dispatcher;
    const Callback a = Record("a"), b = Record("b");
    const CallbackWithIntParams typed([](const IntArray&) {});
    dispatcher.Observe(1u, a);
    dispatcher.Observe(1u, b);
    dispatcher.Observe(1u, typed);
    dispatcher.Ignore(1u, a);
    dispatcher.Ignore(1u, typed);
    // A strict pass drops the empty slot it meets but compacts nothing else.
    EXPECT_EQ(dispatcher.DispatchWithArgs(1u, IntArray{}), 0);
    EXPECT_EQ(dispatcher.Dispatch(1u), 1);
    EXPECT_EQ(calls, std::vector<std::string>{"b"});
    // Its old slot is gone, so a now follows b: the second pass adds "b", "a" to the "b" of the
    // first.
    dispatcher.Observe(1u, a);  // goes to the end again
    EXPECT_EQ(dispatcher.Dispatch(1u), 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "b", "a"}));
}

}  // namespace

namespace {

TEST_F(EventCenterTest, GameCodeModulesObserveNumericKeysWithOrWithoutArguments) {
    Framework::Event::InstallModuleEvents();
    const HotbootHost& host = Engine::ModuleHost::Table();
    int calls = 0;
    // The table takes a plain function pointer, so the lambda captures nothing and gets the
    // counter back through the user pointer. 0 means the listener was accepted.
    ASSERT_EQ(host.observe(10006u, [](void* user) { ++*static_cast<int*>(user); }, &calls), 0);
    EventCenter::Dispatch(10006u);
    EventCenter::Dispatch(10006u, IntArray{1});
    EventCenter::Dispatch(10005u);
    // Two dispatches on 10006, one without and one with arguments; the one on 10005 must not reach
    // the listener.
    EXPECT_EQ(calls, 2);
    // The table is static too, so the hook is taken out again here.
    Engine::ModuleHost::SetObserve({});
}

}  // namespace
