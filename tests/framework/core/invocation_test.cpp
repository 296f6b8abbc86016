/*
 * Checks the scheduler for delayed and repeating callbacks, using a manual clock so that the tick
 * of each call is known. Static calls on Invocation place records on the live instance that the
 * fixture creates, and frames then run those that are due. Tests look at the recorded calls
 * together with the pending and pool counts, which show whether a finished record has left. The
 * AndProcess forms also add to the global Process total, so the fixture clears that total and the
 * event center on both sides of a test.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/time.hpp"
#include "framework/core/exec.hpp"
#include "framework/core/invocation.hpp"
#include "framework/core/process.hpp"
#include "framework/event/event_center.hpp"

using Framework::Invocation;
using Framework::Process;

namespace {

// A component to bind callbacks to, so that destroying it makes the callback dead.
class Receiver : public Engine::Component {
public:
    void Hit() { ++calls; }
    int calls = 0;
};

// Frames of 0.25 s: every clock value below is exact in binary.
class InvocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Framework::Event::EventCenter::Reset();
        Process::DoneAll();
        host = Engine::GameObject::Create("invocation");
        invocation = host->AddComponent<Invocation>();
    }
    void TearDown() override {
        Framework::Event::EventCenter::Reset();
        if (host) Engine::Object::DestroyImmediate(host);
        Process::DoneAll();
    }
    Engine::Action Record(std::string name) {
        return [this, name] { calls.push_back(name + "@" + std::to_string(Engine::Time::unscaledTime())); };
    }
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual, .manualFrameSeconds = 0.25}};
    Engine::GameObject* host = nullptr;
    Invocation* invocation = nullptr;
    std::vector<std::string> calls;
    int count = 0;
    Engine::Action counter = [this] { ++count; };
};

TEST_F(InvocationTest, ADelayedCallRunsOnceInTheFirstTickAtItsTime) {
    player.Advance(10.0);
    ASSERT_DOUBLE_EQ(Engine::Time::unscaledTime(), 10.0);
    EXPECT_NE(Invocation::Invoke(Record("f"), 1.0f), 0u);
    // Reaches 10.75, one frame short of the due time 10 + 1 = 11.
    player.Advance(0.75);
    EXPECT_TRUE(calls.empty());
    player.Advance(2.0);
    EXPECT_EQ(calls, std::vector<std::string>{"f@11.000000"});
    EXPECT_EQ(invocation->pendingCount(), 0u);
    // The used record goes back to the pool, and with nothing pending the instance stops ticking.
    EXPECT_EQ(invocation->poolCount(), 1u);
    EXPECT_FALSE(invocation->ticking());
}

TEST_F(InvocationTest, ARepeatingCallMakesItsCountOfCallsThenLeaves) {
    player.Advance(1.0);
    Invocation::InvokeRepeating(Record("f"), 0.0f, 0.5f, 3);
    player.Advance(5.0);
    // The first call is due at 1.0 but runs in the next tick, at 1.25. Later due times count from
    // the due time and not from the actual call: 1.0 + 0.5 = 1.5, then 2.0. Counting from the call
    // would give 1.75 and 2.25.
    EXPECT_EQ(calls, (std::vector<std::string>{"f@1.250000", "f@1.500000", "f@2.000000"}));
    EXPECT_EQ(invocation->pendingCount(), 0u);
}

TEST_F(InvocationTest, LoopsOfZeroOrBelowRepeatUntilCancelled) {
    for (int loop : {-1, 0}) {
        count = 0;
        std::uint32_t id = Invocation::InvokeRepeating(counter, 0.0f, 0.25f, loop);
        // The interval equals the frame length, so each frame makes one call.
        player.RunFrames(20);
        EXPECT_EQ(count, 20) << loop;
        Invocation::Cancel(id);
        // Cancel takes the ID by reference and clears it, so the caller keeps no stale ID.
        EXPECT_EQ(id, 0u);
        player.RunFrames(5);
        EXPECT_EQ(count, 20) << loop;
        EXPECT_EQ(invocation->pendingCount(), 0u);
    }
}

TEST_F(InvocationTest, ARecordThatFellBehindCatchesUpOneCallPerTick) {
    // Game clock: one frame at time scale 16 is four game seconds long.
    Invocation::InvokeRepeating(counter, 0.0f, 1.0f, -1, false);
    player.RunFrame();
    ASSERT_EQ(count, 1);
    player.SetTimeScale(16.0);
    player.RunFrame();  // 4 s later: three calls behind
    // The clock is now at 4.25 and calls due at 1, 2, 3 and 4 are waiting. This tick makes just
    // the first of them.
    EXPECT_EQ(count, 2);
    player.SetTimeScale(0.0);  // short ticks from now on: the clock stands, the record catches up
    player.RunFrame();
    player.RunFrame();
    EXPECT_EQ(count, 4);
    player.RunFrames(5);
    // The call due at 4 is the last one reached; the next is due at 5, and the clock stands at
    // 4.25.
    EXPECT_EQ(count, 5);
}

// Covers the argument types an invocation can carry.
TEST_F(InvocationTest, ArgumentsComeWithEveryCall) {
    std::vector<std::string> seen;
    Invocation::InvokeRepeating(Engine::Delegate<void(std::int32_t)>([&](std::int32_t v) { seen.push_back(std::to_string(v)); }),
                                7, 0.0f, 0.25f, 2);
    Invocation::Invoke(Engine::Delegate<void(std::uint32_t)>([&](std::uint32_t v) { seen.push_back("u" + std::to_string(v)); }),
                       9u, 0.0f);
    Invocation::Invoke(Engine::Delegate<void(float)>([&](float v) { seen.push_back("f" + std::to_string(v)); }), 1.5f, 0.0f);
    Invocation::Invoke(Engine::Delegate<void(const std::any&)>([&](const std::any& v) { seen.push_back(std::any_cast<std::string>(v)); }),
                       std::any(std::string("obj")), 0.0f);
    // In the array form the delay comes before the arguments, unlike the single-argument forms
    // above.
    Invocation::Invoke(Engine::Delegate<void(const Invocation::ObjectArray&)>(
                           [&](const Invocation::ObjectArray& a) { seen.push_back("n" + std::to_string(a.size())); }),
                       0.0f, Invocation::ObjectArray{1, 2, 3});
    player.RunFrames(3);
    // Calls due in the same tick run in the order they were scheduled. The final "7" is the
    // repeating record's second call, one tick later.
    EXPECT_EQ(seen, (std::vector<std::string>{"7", "u9", "f1.500000", "obj", "n3", "7"}));
}

TEST_F(InvocationTest, CancelForms) {
    std::uint32_t finished = Invocation::Invoke(counter, 0.0f);
    player.RunFrame();
    ASSERT_EQ(count, 1);
    // The record has already run, so there is nothing to stop, but the ID is still cleared.
    Invocation::Cancel(finished);
    EXPECT_EQ(finished, 0u);
    Invocation::Cancel(finished);  // 0 does nothing

    std::vector<std::uint32_t> ids{Invocation::Invoke(counter, 0.5f), Invocation::Invoke(counter, 0.5f)};
    // The list form clears each ID in place and keeps the list's length.
    Invocation::Cancel(&ids);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0, 0}));
    Invocation::Cancel(nullptr);
    Invocation::Invoke(counter, 0.5f);
    // Without an argument it drops whatever is pending. The four frames that follow cover 1 s,
    // past the 0.5 s delay, so a surviving call would raise the count.
    Invocation::Cancel();
    player.RunFrames(4);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(invocation->pendingCount(), 0u);
}

TEST_F(InvocationTest, CallsScheduledOrCancelledDuringATickTakeEffectInThatTick) {
    std::uint32_t victim = 0;
    // The lambda reads victim when it runs, by which time the ID has been assigned below. The
    // victim is due in this same tick but sits later in the order, so cancelling it from here
    // still prevents the call. The new zero-delay call is already due and runs before the tick
    // ends.
    Invocation::Invoke(Engine::Action([&] {
                           calls.push_back("first");
                           Invocation::Invoke(Record("zero-delay"), 0.0f);
                           Invocation::Cancel(victim);
                       }),
                       0.0f);
    victim = Invocation::Invoke(Record("victim"), 0.0f);
    player.RunFrame();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "zero-delay@0.250000"}));
    EXPECT_EQ(invocation->pendingCount(), 0u);
}

TEST_F(InvocationTest, TheGameClockStandsStillAtTimeScaleZero) {
    player.SetTimeScale(0.0);
    // The last argument selects the clock: false for scaled game time, true for real time.
    Invocation::Invoke(Record("game"), 0.5f, false);
    Invocation::Invoke(Record("real"), 0.5f, true);
    Invocation::InvokeNextFrame(Record("next"), false);  // always the real clock
    player.Advance(3.0);
    EXPECT_EQ(calls, (std::vector<std::string>{"next@0.250000", "real@0.500000"}));
    // The record on the game clock is still waiting.
    EXPECT_EQ(invocation->pendingCount(), 1u);
}

// The step's amount is added to Process when the call is scheduled and taken off by the tick that
// finishes the record, so waiting code sees work in progress for the whole delay.
TEST_F(InvocationTest, AStepStaysBusyUntilTheTickThatEndsItsCall) {
    std::vector<int> totals;
    Framework::Event::EventCenter::Observe(Process::eventID(),
                                           Framework::Event::CallbackWithIntParams([&](const Framework::Event::IntArray& a) { totals.push_back(a.at(0)); }));
    Invocation::InvokeAndProcess(counter, 1.0f, 5);
    EXPECT_EQ(Process::value(), 5);
    player.Advance(0.75);
    EXPECT_TRUE(Process::isWorking());
    player.RunFrame();
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Process::value(), 0);

    std::uint32_t id = Invocation::InvokeNextFrameAndProcess(counter, 7);
    EXPECT_EQ(Process::value(), 7);
    // Cancelling prevents the call but does not take the 7 off at once; the next tick does that
    // while removing the record.
    Invocation::Cancel(id);
    EXPECT_EQ(Process::value(), 7);  // until the end of the next tick
    player.RunFrame();
    EXPECT_EQ(Process::value(), 0);
    EXPECT_EQ(count, 1);
    // Each change of the total raises one event: up and down for the finished call, then up and
    // down for the cancelled one.
    EXPECT_EQ(totals, (std::vector<int>{5, 0, 7, 0}));
}

TEST_F(InvocationTest, DeadReceiversAreDroppedInsteadOfCalled) {
    auto* receiver = Engine::GameObject::Create("r")->AddComponent<Receiver>();
    // Binding to the component, not to a bare lambda, lets the scheduler see that the target is
    // gone. With no loop count given the record would otherwise keep repeating.
    Invocation::InvokeRepeating(Engine::Action::Bind<&Receiver::Hit>(receiver), 0.0f, 0.25f);
    player.RunFrame();
    EXPECT_EQ(receiver->calls, 1);
    Engine::Object::Destroy(receiver);
    player.RunFrame();
    EXPECT_EQ(invocation->pendingCount(), 0u);
}

TEST_F(InvocationTest, AFailingCallbackEndsTheTickAndIsTriedAgain) {
    bool failed = false;
    Invocation::Invoke(Engine::Action([&] {
                           if (!failed) {
                               failed = true;
                               throw std::runtime_error("once");
                           }
                           calls.push_back("retried");
                       }),
                       0.0f);
    Invocation::Invoke(Record("later"), 0.0f);
    // Calls Tick directly so that the exception reaches the test. It ends the tick before "later"
    // is reached, and both records stay pending.
    EXPECT_THROW(invocation->Tick(), std::runtime_error);
    EXPECT_TRUE(calls.empty());
    player.RunFrame();
    // The failed record keeps its place and runs again ahead of "later".
    EXPECT_EQ(calls, (std::vector<std::string>{"retried", "later@0.250000"}));
}

TEST_F(InvocationTest, IdsWrapAfterTheLastToOne) {
    // Puts the counter two steps before the wrap. The ID after LastId is 1, not 0, because 0 means
    // that nothing was scheduled.
    invocation->id = Invocation::LastId - 1;
    EXPECT_EQ(Invocation::Invoke(counter, 1.0f), Invocation::LastId);
    EXPECT_EQ(Invocation::Invoke(counter, 1.0f), 1u);
}

TEST_F(InvocationTest, NothingIsScheduledWithoutAnAwakeInstance) {
    Engine::Object::DestroyImmediate(host);
    // TearDown destroys host when it is set, so the pointer must be cleared after destroying the
    // object here.
    host = nullptr;
    EXPECT_FALSE(Invocation::active());
    // With no instance the call is refused with ID 0 instead of being kept for a later one.
    EXPECT_EQ(Invocation::Invoke(counter, 0.0f), 0u);
    EXPECT_EQ(Invocation::InvokeRepeating(counter, 0.0f, 1.0f), 0u);
    host = Engine::GameObject::Create("again");
    host->AddComponent<Invocation>();
    EXPECT_TRUE(Invocation::active());
}

TEST_F(InvocationTest, ChainsLinkNodesFromThePool) {
    auto chain = Invocation::Chain();
    // Schedule fills the first node, and Before links a new node behind it and returns that one,
    // so second carries the 2 s delay.
    auto& second = chain->Schedule(counter, 1.0f).Before(counter, 2.0f);
    EXPECT_EQ(chain->next.get(), &second);
    EXPECT_FLOAT_EQ(second.delay, 2.0f);
    chain->Invoke();
    // Starting the chain runs nothing by itself; the callbacks need ticks, and no frame is run
    // here.
    EXPECT_EQ(count, 0);
}

TEST(ExecTest, CallsOnlyLiveCallbacks) {
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    int hits = 0;
    EXPECT_FALSE(Framework::Exec::Ex(Engine::Action{}));
    EXPECT_TRUE(Framework::Exec::Ex(Engine::Action([&] { ++hits; })));
    EXPECT_TRUE(Framework::Exec::Ex(Engine::Delegate<void(int)>([&](int v) { hits += v; }), 10));
    EXPECT_TRUE(Framework::Exec::Ex(Engine::Delegate<void(const std::vector<int>&)>([&](const std::vector<int>& v) { hits += v.at(1); }),
                                    std::vector<int>{0, 100}));
    auto* receiver = Engine::GameObject::Create("r")->AddComponent<Receiver>();
    const auto bound = Engine::Action::Bind<&Receiver::Hit>(receiver);
    Engine::Object::Destroy(receiver);
    EXPECT_FALSE(Framework::Exec::Ex(bound));
    // The live callbacks add 1, 10 and 100, so each shows as its own digit and a missing or
    // repeated call can be told from the sum.
    EXPECT_EQ(hits, 111);
}

}  // namespace
