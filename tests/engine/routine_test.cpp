#include <gtest/gtest.h>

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
    Player player{PlayerOptions{.clock = ClockKind::Manual, .manualFrameSeconds = 0.1}};
    Host* host = GameObject::Create("host")->AddComponent<Host>();
    std::vector<std::string> steps;
};
}  // namespace

TEST_F(RoutineTest, RunsToFirstWaitAtOnceThenOncePerFrame) {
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
        co_await WaitForSeconds{1.0};
        steps.push_back("game at " + std::to_string(Time::frameCount()));
    }(steps));
    auto real = host->StartCoroutine([](std::vector<std::string>& steps) -> Routine {
        co_await WaitForSecondsRealtime{0.5};
        steps.push_back("real at " + std::to_string(Time::frameCount()));
    }(steps));
    player.Advance(0.4);
    EXPECT_TRUE(steps.empty());
    player.Advance(0.1);
    EXPECT_EQ(steps, (std::vector<std::string>{"real at 5"}));
    player.Advance(0.5);
    EXPECT_EQ(steps, (std::vector<std::string>{"real at 5", "game at 10"}));
    EXPECT_FALSE(game.IsRunning());
    EXPECT_FALSE(real.IsRunning());
}

TEST_F(RoutineTest, GameClockWaitNeverEndsAtTimeScaleZero) {
    player.SetTimeScale(0.0);
    auto game = host->StartCoroutine([]() -> Routine { co_await WaitForSeconds{0.1}; }());
    auto real = host->StartCoroutine([]() -> Routine { co_await WaitForSecondsRealtime{0.1}; }());
    player.Advance(100.0);
    EXPECT_TRUE(game.IsRunning());
    EXPECT_FALSE(real.IsRunning());
    EXPECT_EQ(Time::time(), 0.0);
    player.SetTimeScale(1.0);
    player.Advance(0.2);
    EXPECT_FALSE(game.IsRunning());
}

TEST_F(RoutineTest, StopsWhenHostIsDestroyedOrDeactivatedOrAsked) {
    auto forever = []() -> Routine {
        while (true) co_await NextFrame{};
    };
    auto onHost = host->StartCoroutine(forever());
    auto* other = GameObject::Create("other")->AddComponent<Host>();
    auto onOther = other->StartCoroutine(forever());
    auto asked = host->StartCoroutine(forever());
    player.RunFrame();
    asked.Stop();
    other->gameObject()->SetActive(false);
    EXPECT_FALSE(asked.IsRunning());
    EXPECT_FALSE(onOther.IsRunning());
    EXPECT_TRUE(onHost.IsRunning());
    Object::Destroy(host->gameObject());
    player.RunFrame();
    EXPECT_FALSE(onHost.IsRunning());
    EXPECT_EQ(player.world().routines().Count(), 0u);
}

TEST_F(RoutineTest, SubRoutinesRunInlineAndPassExceptionsToTheirCaller) {
    auto child = [](std::vector<std::string>& steps) -> Routine {
        steps.push_back("child");
        co_await NextFrame{};
        throw std::runtime_error("child failed");
    };
    host->StartCoroutine([](std::vector<std::string>& steps, auto child) -> Routine {
        try {
            co_await child(steps);
        } catch (const std::runtime_error& e) {
            steps.push_back(std::string("caught ") + e.what());
        }
        co_await NextFrame{};
        steps.push_back("parent done");
    }(steps, child));
    player.RunFrames(2);
    EXPECT_EQ(steps, (std::vector<std::string>{"child", "caught child failed", "parent done"}));
}

TEST_F(RoutineTest, UncaughtExceptionReachesTheLogAndOtherRoutinesGoOn) {
    std::vector<std::string> exceptions;
    Debug::LogListener listener = [&](const std::string& message, const std::string&, LogType type) {
        if (type == LogType::Exception) exceptions.push_back(message);
    };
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
    player.RunFrames(3);
    Debug::RemoveLogListener(listener);
    Debug::SetConsoleEnabled(true);
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_NE(exceptions[0].find("routine failed"), std::string::npos);
    EXPECT_FALSE(failing.IsRunning());
    EXPECT_EQ(frames, 3);
}

TEST_F(RoutineTest, AwaitsOperationsPredicatesAndOtherRoutines) {
    auto operation = std::make_shared<AsyncOperation>();
    bool flag = false;
    auto waiter = host->StartCoroutine([](auto operation, bool& flag, std::vector<std::string>& steps) -> Routine {
        co_await operation;
        steps.push_back("operation");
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
    player.RunFrame();
    EXPECT_EQ(steps, (std::vector<std::string>{"operation", "predicate", "end of frame"}));
    player.RunFrame();
    EXPECT_EQ(steps.back(), "other routine");
}
