/*
 * Checks that the static logger passes level and text to a replaceable handler only while it is
 * enabled, and that object paths are built from the root down. The fixture installs a handler that
 * records each call, so a test switches logging on, logs, and compares the recorded pairs. Logging
 * is off at the start of a test because TearDown switches it off again.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "framework/log/d.hpp"

using Framework::Log::D;
using Framework::Log::LogType;

namespace {

struct DTest : ::testing::Test {
    void SetUp() override {
        D::logHandler = [this](LogType type, const std::optional<std::string>& text) {
            received.emplace_back(type, text);
        };
    }
    // The handler captures this fixture, which is destroyed after the test, so the static copy
    // must not outlive it.
    void TearDown() override {
        D::enable = false;
        D::logHandler = {};
    }
    std::vector<std::pair<LogType, std::optional<std::string>>> received;
};

TEST_F(DTest, SilentWhileDisabled) {
    D::LogError("x");
    D::LogWarningFormat("{5}", 1);  // malformed, but a disabled log never formats
    EXPECT_TRUE(received.empty());
}

TEST_F(DTest, EveryLevelReachesTheHandlerWhileEnabled) {
    D::enable = true;
    D::Log(std::string("info"));
    D::LogWarningFormat("{0}/{1}", 3, 4);
    D::LogError(nullptr);
    D::LogFormat("{0:0.#}", 1.25);
    D::LogErrorFormat("{0}", true);
    D::LogWarning(12);
    using Entry = std::pair<LogType, std::optional<std::string>>;
    // A null message arrives as nullopt rather than as empty text. 1.25 with one optional decimal
    // rounds the half up to "1.3", and a bool is written as "True".
    EXPECT_EQ(received, (std::vector<Entry>{{LogType::Log, "info"},
                                            {LogType::Warning, "3/4"},
                                            {LogType::Error, std::nullopt},
                                            {LogType::Log, "1.3"},
                                            {LogType::Error, "True"},
                                            {LogType::Warning, "12"}}));
    // One argument has index 0 only, so {1} is out of range. With logging enabled the bad format
    // throws instead of being ignored.
    EXPECT_THROW(D::LogFormat("{1}", 1), Framework::FormatError);
}

TEST_F(DTest, AHandlerMayReplaceItselfWhileItRuns) {
    int calls = 0;
    D::logHandler = [&calls](LogType, const std::optional<std::string>&) {
        D::logHandler = {};  // a one-shot handler
        // Reads a capture after the handler was cleared, so the logger must keep the callable
        // alive during the call.
        ++calls;
    };
    D::enable = true;
    D::Log("first");
    D::Log("second");
    EXPECT_EQ(calls, 1);
}

TEST(DFullPathTest, NamesFromTheRoot) {
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    auto* canvas = Engine::GameObject::Create("Canvas");
    auto* panel = Engine::GameObject::Create("Panel", canvas);
    auto* button = Engine::GameObject::Create("Button", panel);
    EXPECT_EQ(D::FullPath(button), "Canvas/Panel/Button");
    EXPECT_EQ(D::FullPath(canvas), "Canvas");
    // A null object has no path, which is told apart from an empty one. The cast gives the null a
    // pointer type for the call.
    EXPECT_EQ(D::FullPath(static_cast<Engine::GameObject*>(nullptr)), std::nullopt);
}

}  // namespace
