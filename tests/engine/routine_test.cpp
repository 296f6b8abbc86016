/*
 * Runs coroutines on a component and steps a manually clocked player to see when they resume, stop
 * or fail. Starting a routine runs it to its first wait before the start call returns; after that
 * it moves on only inside RunFrame, RunFrames or Advance. Bodies leave traces in a list or a
 * counter, and the returned handle gives the outcome. What a body needs comes in as parameters,
 * which live in the coroutine's frame, while captures would die with the temporary lambda. The
 * last test drives a routine from a plain object whose lifetime token ends it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/world.hpp"
#include "engine/time.hpp"

using namespace Engine;

namespace {
class Host : public Component {};

class RoutineTest : public ::testing::Test {
protected:
    // A frame lasts 0.1 s, so Advance(0.4) runs four frames. The player stands before host because
    // members are initialised in declaration order and host's initialiser already creates an
    // object.
    Player player{PlayerOptions{.clock = ClockKind::Manual, .manualFrameSeconds = 0.1}};
    // The fixture keeps a bare pointer and never deletes it, so a test that destroys the object
    // must not use host afterwards.
    Host* host = GameObject::Create("host")->AddComponent<Host>();
    std::vector<std::string> steps;
};
}  // namespace

TEST_F(RoutineTest, RunsToFirstWaitAtOnceThenOncePerFrame) {
    // The lambda is gone at the end of this statement while the routine still waits. The list
    // therefore goes in as a reference parameter; a capture would dangle after the first wait.
    host->StartCoroutine([](std::vector<std::string>& steps) -> Routine {
        steps.push_back("a");
        co_await NextFrame{};
        steps.push_back("b");
        co_await NextFrame{};
        steps.push_back("c");
    }(steps));
    EXPECT_EQ(steps, (std::vector<std::string>{"a"}));
    player.RunFrame();
    EXPECT_EQ(steps, (std::vector<std::string>{"a", "b"}));
    player.RunFrame();
    EXPECT_EQ(steps.size(), 3u);
}

TEST_F(RoutineTest, GameAndRealClockWaits) {
    auto game = host->StartCoroutine([](std::vector<std::string>& steps) -> Routine {
        // At 0.1 s a frame this wait ends on frame 10, and the 0.5 s real-time wait below on frame
        // 5.
        co_await WaitForSeconds{1.0};
        steps.push_back("game at " + std::to_string(Time::frameCount()));
    }(steps));
    auto real = host->StartCoroutine([](std::vector<std::string>& steps) -> Routine {
        co_await WaitForSecondsRealtime{0.5};
        steps.push_back("real at " + std::to_string(Time::frameCount()));
    }(steps));
    // Four frames make 0.4 s, just short of the shorter wait. The single frame that follows ends
    // it, and five more reach 1.0 s.
    player.Advance(0.4);
    EXPECT_TRUE(steps.empty());
    player.Advance(0.1);
    EXPECT_EQ(steps, (std::vector<std::string>{"real at 5"}));
    player.Advance(0.5);
    EXPECT_EQ(steps, (std::vector<std::string>{"real at 5", "game at 10"}));
    EXPECT_EQ(game.Status(), RoutineStatus::Succeeded);
    EXPECT_EQ(real.Status(), RoutineStatus::Succeeded);
}

TEST_F(RoutineTest, GameClockWaitNeverEndsAtTimeScaleZero) {
    player.SetTimeScale(0.0);
    auto game = host->StartCoroutine([]() -> Routine { co_await WaitForSeconds{0.1}; }());
    auto real = host->StartCoroutine([]() -> Routine { co_await WaitForSecondsRealtime{0.1}; }());
    // Real time moves on by 100 s while scaled time stays at 0, so only the real-time wait can
    // end. The game wait is held, not dropped: it ends below once the scale is 1 again.
    player.Advance(100.0);
    EXPECT_TRUE(game.IsRunning());
    EXPECT_FALSE(real.IsRunning());
    EXPECT_EQ(Time::time(), 0.0);
    player.SetTimeScale(1.0);
    player.Advance(0.2);
    EXPECT_FALSE(game.IsRunning());
}

TEST_F(RoutineTest, StopsWhenHostIsDestroyedOrDeactivatedOrAsked) {
    // The body uses nothing from outside, so its frame stays valid whichever host runs it and
    // however it ends.
    auto forever = []() -> Routine {
        while (true) co_await NextFrame{};
    };
    auto onHost = host->StartCoroutine(forever());
    auto* other = GameObject::Create("other")->AddComponent<Host>();
    auto onOther = other->StartCoroutine(forever());
    auto asked = host->StartCoroutine(forever());
    // One frame takes all three past their first wait, so they are stopped as routines that have
    // already been resumed.
    player.RunFrame();
    asked.Stop();
    // Both this and Stop act at once: the states are checked before another frame runs.
    other->gameObject()->SetActive(false);
    EXPECT_EQ(asked.Status(), RoutineStatus::Stopped);
    EXPECT_FALSE(onOther.IsRunning());
    EXPECT_TRUE(onHost.IsRunning());
    Object::Destroy(host->gameObject());
    // The count is read only after a frame has followed Destroy, when the scheduler holds none of
    // the three.
    player.RunFrame();
    EXPECT_EQ(player.world().routines().Count(), 0u);
    // Still told after the scheduler has let go of them.
    for (const auto& handle : {onHost, onOther, asked}) EXPECT_EQ(handle.Status(), RoutineStatus::Stopped);
    // Being stopped is not a failure, so the handle carries no exception.
    EXPECT_FALSE(onHost.Exception());
}

TEST_F(RoutineTest, SubRoutinesRunInlineAndPassExceptionsToTheirCaller) {
    auto child = [](std::vector<std::string>& steps) -> Routine {
        steps.push_back("child");
        co_await NextFrame{};
        throw std::runtime_error("child failed");
    };
    // The child lambda is copied into the parent's frame, because the parent calls it while the
    // outer temporary may already be on its way out.
    host->StartCoroutine([](std::vector<std::string>& steps, auto child) -> Routine {
        try {
            // The child starts in the same call, so "child" is recorded before any frame. Its wait
            // suspends the parent too, and what it throws comes out of this co_await.
            co_await child(steps);
        } catch (const std::runtime_error& e) {
            steps.push_back(std::string("caught ") + e.what());
        }
        co_await NextFrame{};
        steps.push_back("parent done");
    }(steps, child));
    // In frame 1 the child throws, the parent catches it and waits again. Frame 2 brings "parent
    // done".
    player.RunFrames(2);
    EXPECT_EQ(steps, (std::vector<std::string>{"child", "caught child failed", "parent done"}));
}

TEST_F(RoutineTest, UncaughtExceptionReachesTheLogAndOtherRoutinesGoOn) {
    std::vector<std::string> exceptions;
    Debug::LogListener listener = [&](const std::string& message, const std::string&, LogType type) {
        if (type == LogType::Exception) exceptions.push_back(message);
    };
    // The listener stays in a variable so that the same one can be handed to RemoveLogListener.
    Debug::AddLogListener(listener);
    Debug::SetConsoleEnabled(false);
    auto failing = host->StartCoroutine([]() -> Routine {
        co_await NextFrame{};
        throw std::runtime_error("routine failed");
    }());
    int frames = 0;
    host->StartCoroutine([](int& frames) -> Routine {
        while (true) {
            co_await NextFrame{};
            ++frames;
        }
    }(frames));
    // The failing routine throws in the first frame. The counter still reaches 3, so neither that
    // frame nor the later ones were cut short for the other routine.
    player.RunFrames(3);
    // The listener writes to a local vector, so it comes off before the ASSERTs below can leave
    // the test early.
    Debug::RemoveLogListener(listener);
    Debug::SetConsoleEnabled(true);
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_NE(exceptions[0].find("routine failed"), std::string::npos);
    EXPECT_EQ(failing.Status(), RoutineStatus::Failed);
    // Rethrowing a null exception_ptr is undefined, so the test must end here if there is none.
    ASSERT_TRUE(failing.Exception());
    EXPECT_THROW(std::rethrow_exception(failing.Exception()), std::runtime_error);
    EXPECT_EQ(frames, 3);
}

TEST_F(RoutineTest, AwaitsOperationsPredicatesAndOtherRoutines) {
    auto operation = std::make_shared<AsyncOperation>();
    bool flag = false;
    auto waiter = host->StartCoroutine([](auto operation, bool& flag, std::vector<std::string>& steps) -> Routine {
        // The operation is shared, so the copy in the routine's frame keeps it alive as long as
        // the wait needs it.
        co_await operation;
        steps.push_back("operation");
        // The predicate reads the test's own flag through the reference parameter, so setting it
        // outside is seen at the next check.
        co_await WaitUntil{[&] { return flag; }};
        steps.push_back("predicate");
        co_await EndOfFrame{};
        steps.push_back("end of frame");
    }(operation, flag, steps));
    auto outer = host->StartCoroutine([](RoutineHandle waiter, std::vector<std::string>& steps) -> Routine {
        co_await waiter;
        steps.push_back("other routine");
    }(waiter, steps));
    player.RunFrames(3);
    EXPECT_TRUE(steps.empty());
    operation->Complete();
    flag = true;
    // One frame is enough for all three waits: each that is already met lets the body reach the
    // next, and the end of that same frame ends the last. The routine waiting on the handle
    // resumes a frame later.
    player.RunFrame();
    EXPECT_EQ(steps, (std::vector<std::string>{"operation", "predicate", "end of frame"}));
    player.RunFrame();
    EXPECT_EQ(steps.back(), "other routine");
}

namespace {
// A plain object that drives a routine on a hidden host, the way downloaders do: the routine calls
// the owner's callback out, and the owner may end itself from there.
struct Driver {
    Engine::Action onStep;
    int steps = 0;
    // Declared last and so destroyed first: the routine is stopped while onStep and steps still
    // exist.
    Lifetime lifetime;

    // Run is a member coroutine, so its frame holds only a bare this pointer. The token is what
    // ties the routine to the owner; without it the body could resume on a destroyed Driver.
    RoutineHandle Start(Host& hiddenHost) { return hiddenHost.StartCoroutine(Run(), lifetime.token()); }
    Routine Run() {
        while (true) {
            // A full pass adds two to steps, one before the callout and one after it. An odd
            // number means the body ended at the callout.
            ++steps;
            co_await Callout{onStep};
            ++steps;  // ASan reports this when the body goes on after the owner has gone
            co_await NextFrame{};
        }
    }
};
}  // namespace

TEST_F(RoutineTest, RoutineOfAPlainOwnerEndsWithItsOwner) {
    // Ended from inside its callback: the body never goes on.
    auto driver = std::make_unique<Driver>();
    int calls = 0;
    driver->onStep = [&] {
        // The first call comes from inside Start and the second in the first frame, where the
        // owner destroys itself.
        if (++calls == 2) driver.reset();
    };
    const RoutineHandle ended = driver->Start(*host);
    // Start has run one whole pass: steps is 1 at the callout and 2 at the frame wait.
    EXPECT_EQ(driver->steps, 2);
    player.RunFrames(3);
    EXPECT_EQ(driver, nullptr);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(ended.Status(), RoutineStatus::Stopped);

    // Ended between frames: stopped at once, never resumed.
    auto waiting = std::make_unique<Driver>();
    const RoutineHandle stopped = waiting->Start(*host);
    waiting.reset();
    EXPECT_EQ(stopped.Status(), RoutineStatus::Stopped);
    // Read before another frame runs: an ended routine must not ask for one, even if it has yet to
    // be cleared away.
    EXPECT_FALSE(player.world().routines().NeedsNextFrame());
    player.RunFrames(2);
    EXPECT_EQ(player.world().routines().Count(), 0u);

    // A callout that stops its own routine ends it there too.
    Driver selfStopping;
    RoutineHandle handle;
    // The first call happens inside Start, before handle is assigned, so Stop finds an empty
    // handle and the pass completes with steps at 2. In the next frame steps becomes 3 and Stop
    // takes hold, so the second increment is not reached.
    selfStopping.onStep = [&] { handle.Stop(); };
    handle = selfStopping.Start(*host);
    player.RunFrames(2);
    EXPECT_EQ(selfStopping.steps, 3);
    EXPECT_EQ(handle.Status(), RoutineStatus::Stopped);

    // Started for an owner that has gone already: the body never runs.
    const Lifetime::Token gone = Lifetime().token();
    bool ran = false;
    // Calling the lambda only makes the routine; its body waits for StartCoroutine to run it,
    // which a dead token prevents.
    const RoutineHandle never = host->StartCoroutine(
        [](bool& ran) -> Routine {
            ran = true;
            co_return;
        }(ran),
        gone);
    EXPECT_FALSE(ran);
    EXPECT_EQ(never.Status(), RoutineStatus::Stopped);

    // Stopped in its own body: it makes no further call out.
    int calledOut = 0;
    host->StartCoroutine([](Host& host, int& calledOut) -> Routine {
        // The routine is stopped while it is running, inside StartCoroutine. The body goes on as
        // far as its next co_await and ends there, so neither increment happens.
        host.StopAllCoroutines();
        co_await Callout{[&calledOut] { ++calledOut; }};
        ++calledOut;
    }(*host, calledOut));
    EXPECT_EQ(calledOut, 0);
}
