#include "sdk/stand_ins/analytics.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/debug_log.hpp"
#include "engine/player.hpp"
#include "tests/engine/platform/post_receiver.hpp"

namespace {

using namespace Engine;
using namespace Sdk;

TEST(Analytics, EventsCarryTheSuperPropertiesAndReachTheServer) {
    Analytics::Reset();
    PlatformTest::PostReceiver receiver("/sync");
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    Analytics::Track("before start");
    Analytics::Start("0123456789abcdef0123456789abcdef", receiver.url());
    Analytics::SetSuperProperties({{"#device_id", std::string("d1")}, {"from", 1000LL}});
    Analytics::SetSuperProperties({{"from", 1003LL}});
    Analytics::Track("first_download", {{"stage", 2LL}, {"#device_id", std::string("override")}});
    ASSERT_TRUE(
        player.RunUntil([] { return Analytics::deliveredCount() + Analytics::failedCount() == 1; }, 20));
    EXPECT_EQ(Analytics::deliveredCount(), 1);

    // The event tracked before Start is recorded but stays unsent: two tracked, one body received.
    ASSERT_EQ(Analytics::trackedEvents().size(), 2u);
    EXPECT_FALSE(Analytics::trackedEvents()[0].sent);
    auto bodies = receiver.bodies();
    ASSERT_EQ(bodies.size(), 1u);
    auto sent = nlohmann::json::parse(bodies[0]);
    EXPECT_EQ(sent["appid"], "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(sent["event"], "first_download");
    EXPECT_TRUE(sent["time"].is_number_integer());
    // An event's own property beats the super property of that name, and a later super property
    // replaces an earlier one: "from" is 1003, not 1000.
    EXPECT_EQ(sent["properties"], (nlohmann::json{{"#device_id", "override"}, {"from", 1003}, {"stage", 2}}));
    Analytics::Reset();
}

}  // namespace
