/*
 * Checks when a logged message turns into a POST to the collect address, what the form holds, and
 * how a filter can hold messages back. The collector and the run log are static, process-wide
 * state, so the fixture resets the collector on both sides of a test and empties the log before
 * it. A test calls Init, logs or calls Do, runs the player until the server has counted the
 * request, and then reads the captured form. Before Init the same calls must leave no trace on the
 * server.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/debug_log.hpp"
#include "engine/player.hpp"
#include "engine/platform/system_info.hpp"
#include "engine/web/web_request.hpp"
#include "framework/log/collect.hpp"
#include "framework/log/rd.hpp"
#include "tests/framework/log/form_fields.hpp"
#include "tests/support/fault_server.hpp"

using Framework::Analytics::Collect;
using Framework::Log::RD;

namespace {
class CollectTest : public ::testing::Test {
protected:
    void SetUp() override {
        Collect::Reset();
        RD::Clear();
        Engine::Debug::SetConsoleEnabled(false);
    }
    // The fixture members are destroyed after TearDown, so the collector is reset while the player
    // and the server still exist.
    void TearDown() override {
        Collect::Reset();
        Engine::Debug::SetConsoleEnabled(true);
    }
    void WaitForRequests(int count) {
        // Stops at count or more, so it cannot reveal surplus requests. The result is dropped, and
        // a timeout only shows in the caller's own count check.
        player.RunUntil([&] { return server.RequestCount("/collect") >= count; }, 10.0);
    }
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    TestSupport::FaultServer server;
};
}  // namespace

TEST_F(CollectTest, NothingIsSentBeforeInit) {
    EXPECT_EQ(Collect::Do("u", Collect::EventType::Common, "log", ""), nullptr);
    Engine::Debug::LogException(std::make_exception_ptr(std::runtime_error("early")));
    // Gives a request that was wrongly started time to reach the server before the zero is
    // checked.
    player.RunFrames(3);
    EXPECT_EQ(server.RequestCount(), 0);
    EXPECT_FALSE(Collect::hasReceived());
}

TEST_F(CollectTest, DoPostsTheFormWithTheDeviceIdForAnEmptyUser) {
    Collect::Init(server.baseUrl() + "/collect", "content");
    Collect::ver = "2.3.1";
    auto request = Collect::Do("", Collect::EventType::Warning, "the log", "");
    ASSERT_NE(request, nullptr);
    WaitForRequests(1);
    auto received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    // Comparing the whole map also rules out additional fields. The empty user is replaced by the
    // device id, Warning travels as "2", and extra is sent although it is empty.
    EXPECT_EQ(TestSupport::FormFields(received[0].body),
              (std::map<std::string, std::string>{{"ver", "2.3.1"},
                                                  {"uid", Engine::SystemInfo::deviceUniqueIdentifier()},
                                                  {"event_type", "2"},
                                                  {"log", "the log"},
                                                  {"extra", ""}}));
}

TEST_F(CollectTest, TwoExceptionsInARowSendOneEventWithTheExceptionBlock) {
    Collect::Init(server.baseUrl() + "/collect", "");
    Collect::uid = "player-7";
    // Without a time stamp the run log starts with exactly "before", which the prefix check below
    // relies on.
    RD::logTime = false;
    RD::Log("before");
    Engine::Debug::Log("just information");
    Engine::Debug::LogException(std::make_exception_ptr(std::runtime_error("first")));
    Engine::Debug::LogException(std::make_exception_ptr(std::runtime_error("second")));
    WaitForRequests(1);
    // The first request has arrived by now. These frames give a second one the chance to show up,
    // so that the count of exactly 1 means something.
    player.RunFrames(5);
    // Restored ahead of the ASSERT, which would leave the test on failure and keep the static flag
    // off for later tests.
    RD::logTime = true;
    ASSERT_EQ(server.RequestCount("/collect"), 1);
    auto fields = TestSupport::FormFields(server.requests()[0].body);
    EXPECT_EQ(fields["uid"], "player-7");
    EXPECT_EQ(fields["event_type"], "3");
    const std::string& log = fields["log"];
    // A result of 0 from rfind with position 0 means "starts with". The exception block follows
    // "before" directly, so the plain Log message is not in the report. Text after the message
    // line is left open.
    EXPECT_EQ(log.rfind("before\n\n【异常】\n" + std::string(RD::Sep) + "\nstd::runtime_error: first\n", 0), 0u) << log;
    EXPECT_EQ(log.find("second"), std::string::npos);
    EXPECT_TRUE(Collect::hasReceived());
}

TEST_F(CollectTest, AFilterReplacesTheDefaultOne) {
    Collect::Init(server.baseUrl() + "/collect", "");
    int asked = 0;
    Collect::filter = [&](const std::string&, const std::string&, Engine::LogType type) {
        ++asked;
        // True means skip and false means report: the exception gives true and is dropped, the
        // warning gives false and is sent.
        return type != Engine::LogType::Warning;
    };
    Engine::Debug::LogException(std::make_exception_ptr(std::runtime_error("skipped by the filter")));
    Engine::Debug::LogWarning("reported warning");
    WaitForRequests(1);
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(server.RequestCount("/collect"), 1);
    EXPECT_NE(TestSupport::FormFields(server.requests()[0].body)["log"].find("reported warning"), std::string::npos);
}

TEST_F(CollectTest, AFilterMayReplaceItselfWhileItRuns) {
    Collect::Init(server.baseUrl() + "/collect", "");
    int asked = 0;
    Collect::filter = [&asked](const std::string&, const std::string&, Engine::LogType) {
        Collect::filter = {};  // back to the default filter from the next message on
        // Uses a capture after the filter was overwritten, so the collector has to keep the
        // running callable alive until it returns.
        ++asked;
        return true;
    };
    Engine::Debug::LogException(std::make_exception_ptr(std::runtime_error("skipped by the filter")));
    Engine::Debug::LogException(std::make_exception_ptr(std::runtime_error("reported")));
    WaitForRequests(1);
    // The filter saw only the first message and skipped it. The second went through the default
    // filter, which reports exceptions.
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(server.RequestCount("/collect"), 1);
    const std::string log = TestSupport::FormFields(server.requests()[0].body)["log"];
    EXPECT_NE(log.find("reported"), std::string::npos);
    EXPECT_EQ(log.find("skipped by the filter"), std::string::npos);
}
