/*
 * Analytics posts an event to a small HTTP server that the test runs on loopback, and the test
 * compares the received JSON with the tracked name, app id and merged properties. Analytics keeps
 * its state between tests, so Reset comes both before and after.
 */
#include "engine/platform/analytics.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/debug_log.hpp"
#include "engine/player.hpp"

namespace {

using namespace Engine;

// Collects the bodies posted to /sync on loopback.
class Receiver {
public:
    // The port is bound before the thread starts, so url() is valid once the constructor returns.
    // Requests are handled on the server's threads while the test reads, hence the lock on both
    // sides.
    Receiver() {
        _server.Post("/sync", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(_mutex);
            _bodies.push_back(request.body);
            response.set_content("{\"code\":0}", "application/json");
        });
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
    }
    ~Receiver() {
        // Makes listen_after_bind return. Without it the join would wait forever, and destroying a
        // thread that is not joined ends the process.
        _server.stop();
        _thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/sync"; }
    std::vector<std::string> bodies() {
        std::lock_guard lock(_mutex);
        return _bodies;
    }

private:
    httplib::Server _server;
    int _port = 0;
    std::thread _thread;
    std::mutex _mutex;
    std::vector<std::string> _bodies;
};

TEST(Analytics, EventsCarryTheSuperPropertiesAndReachTheServer) {
    Analytics::Reset();
    Receiver receiver;
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    // An event tracked before Start is recorded but not sent: it is the first of two tracked
    // events, and the server gets one body.
    Analytics::Track("before start");
    Analytics::Start("0123456789abcdef0123456789abcdef", receiver.url());
    Analytics::SetSuperProperties({{"#device_id", std::string("d1")}, {"from", 1000LL}});
    // Merges into the earlier properties: "from" becomes 1003 and "#device_id" stays "d1". The
    // event's own "#device_id" then wins over the shared one, which gives "override", 1003 and
    // stage 2.
    Analytics::SetSuperProperties({{"from", 1003LL}});
    Analytics::Track("first_download", {{"stage", 2LL}, {"#device_id", std::string("override")}});
    // Waits for either outcome, so a failed delivery ends the wait early and the next line tells
    // which it was.
    ASSERT_TRUE(
        player.RunUntil([] { return Analytics::deliveredCount() + Analytics::failedCount() == 1; }, 20));
    EXPECT_EQ(Analytics::deliveredCount(), 1);

    ASSERT_EQ(Analytics::trackedEvents().size(), 2u);
    EXPECT_FALSE(Analytics::trackedEvents()[0].sent);
    auto bodies = receiver.bodies();
    ASSERT_EQ(bodies.size(), 1u);
    auto sent = nlohmann::json::parse(bodies[0]);
    EXPECT_EQ(sent["appid"], "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(sent["event"], "first_download");
    // The time differs from run to run, so its type is checked and not its value.
    EXPECT_TRUE(sent["time"].is_number_integer());
    EXPECT_EQ(sent["properties"], (nlohmann::json{{"#device_id", "override"}, {"from", 1003}, {"stage", 2}}));
    Analytics::Reset();
}

}  // namespace
