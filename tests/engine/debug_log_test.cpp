/*
 * These tests send messages through Debug and compare what arrives at its listeners and at its
 * console writer with what was logged. The LogTest fixture registers a listener that records into
 * received. Tests that add a second listener use that record as a control: it must still get the
 * messages that the other one no longer gets. The last test works without the fixture and covers
 * the console path, which has its own writer, level and switch.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"

using namespace Engine;

namespace {
// Holds copies of the strings, because a listener gets references that need not outlive the call.
struct Received {
    std::string message;
    std::string stackTrace;
    LogType type;
};

class Listener : public Component {
public:
    // Must be set before the first message arrives, since OnLog writes through it unconditionally.
    std::vector<Received>* out = nullptr;
    void OnLog(const std::string& message, const std::string& stackTrace, LogType type) {
        out->push_back({message, stackTrace, type});
    }
};

// Keeps the console quiet and removes the listener at the end of the test.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetConsoleEnabled(false);
        Debug::AddLogListener(listener);
    }
    void TearDown() override {
        Debug::RemoveLogListener(listener);
        Debug::SetConsoleEnabled(true);
    }
    std::vector<Received> received;
    // The same delegate object goes to both AddLogListener and RemoveLogListener, because a second
    // one made from the same lambda would not compare equal. It captures the fixture, so TearDown
    // has to remove it before the fixture is destroyed.
    Debug::LogListener listener{
        [this](const std::string& message, const std::string& stackTrace, LogType type) {
            received.push_back({message, stackTrace, type});
        }};
};
}  // namespace

TEST_F(LogTest, EveryKindReachesListenersWithItsTypeAndAStackTrace) {
    Debug::Log("info");
    Debug::LogWarning("warning");
    Debug::LogError("error");
    Debug::LogAssertion("assertion");
    // An exception object and an exception_ptr must give the same form of message: the type's
    // name, a colon and what().
    Debug::LogException(std::invalid_argument("bad value"));
    Debug::LogException(std::make_exception_ptr(std::out_of_range("no such index")));
    const std::vector<std::pair<std::string, LogType>> expected = {
        {"info", LogType::Log},
        {"warning", LogType::Warning},
        {"error", LogType::Error},
        {"assertion", LogType::Assert},
        {"std::invalid_argument: bad value", LogType::Exception},
        {"std::out_of_range: no such index", LogType::Exception},
    };
    // Fatal on a mismatch, so the loop below cannot index past the end of received.
    ASSERT_EQ(received.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(received[i].message, expected[i].first);
        EXPECT_EQ(received[i].type, expected[i].second) << expected[i].first;
        EXPECT_FALSE(received[i].stackTrace.empty()) << expected[i].first;
    }
}

TEST_F(LogTest, ListenerBoundToADestroyedComponentIsDropped) {
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    std::vector<Received> seenByComponent;
    auto* component = GameObject::Create("listener")->AddComponent<Listener>();
    component->out = &seenByComponent;
    Debug::AddLogListener(Debug::LogListener::Bind<&Listener::OnLog>(component));
    Debug::Log("first");
    // No frame runs between this and the next message, so the listener has to be dropped as soon
    // as its component is destroyed, without anyone removing it.
    Object::Destroy(component->gameObject());
    Debug::Log("second");
    ASSERT_EQ(seenByComponent.size(), 1u);
    EXPECT_EQ(seenByComponent[0].message, "first");
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(LogTest, ListenerMayRemoveItselfWhileItRuns) {
    int calls = 0;
    // Declared empty and assigned afterwards, so that the lambda can refer to the variable that
    // holds its own delegate. By the time it runs, that variable equals the registered copy.
    Debug::LogListener once;
    once = Debug::LogListener([&](const std::string&, const std::string&, LogType) {
        ++calls;
        // Changes the listener list while a message is being handed out. The message "a" must
        // still reach the fixture's listener, and "b" must no longer reach this one: one call
        // here, two entries in received.
        Debug::RemoveLogListener(once);
    });
    Debug::AddLogListener(once);
    Debug::Log("a");
    Debug::Log("b");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(received.size(), 2u);
}

TEST(ConsoleWriter, TakesTheConsolesMessagesAboveTheSinkLevelWithoutStackTraces) {
    std::vector<std::pair<LogType, std::string>> written;
    Debug::SetConsoleWriter([&written](LogType type, std::string_view message) {
        written.emplace_back(type, std::string(message));
    });
    // The level applies to the console's messages: at Warning the plain message is left out, and
    // the warning itself still passes.
    Debug::SetSinkLevel(LogType::Warning);
    Debug::Log("left out");
    Debug::LogWarning("kept");
    Debug::SetSinkLevel(LogType::Log);
    Debug::LogError("also kept");
    // Takes the writer away before the vector it refers to goes out of scope. The console is then
    // switched off, so that "after" is not printed while the test checks that the old writer gets
    // nothing more.
    Debug::SetConsoleWriter({});
    Debug::SetConsoleEnabled(false);
    Debug::Log("after");
    Debug::SetConsoleEnabled(true);
    const std::vector<std::pair<LogType, std::string>> expected = {{LogType::Warning, "kept"},
                                                                   {LogType::Error, "also kept"}};
    EXPECT_EQ(written, expected);
}
