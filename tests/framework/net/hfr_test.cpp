/*
 * Drives a component that fetches queued addresses one after another, against a local server that
 * can be told to fail or stall. The tests queue addresses with callbacks, turn frames of a
 * manually clocked player until a condition holds, then compare the delivered bodies, the error
 * count and the server's request count. Requests that must not happen are given a few extra frames
 * in which they would show up.
 */
#include "framework/net/hfr.hpp"

#include <gtest/gtest.h>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "tests/support/fault_server.hpp"

using namespace Framework::Networking;
using TestSupport::Fault;
using TestSupport::FaultRule;

namespace {

class HFRTest : public ::testing::Test {
protected:
    // The player member is declared before the others, so it already exists when this body creates
    // the game object.
    HFRTest() {
        hfr = Engine::GameObject::Create("hfr")->AddComponent<HFR>();
        hfr->onError = [this] { ++errors; };
    }
    // Each delivery becomes one string from the last slash of the address plus the body, so an
    // address ending in /a with body A is recorded as "/a=A".
    HFR::Callback Record() {
        return [this](const std::string& url, const std::vector<std::uint8_t>& body) {
            delivered.push_back(url.substr(url.rfind('/')) + "=" + std::string(body.begin(), body.end()));
        };
    }
    std::string Url(const std::string& path) const { return server.baseUrl() + path; }

    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    TestSupport::FaultServer server;
    HFR* hfr = nullptr;
    int errors = 0;
    std::vector<std::string> delivered;
};

TEST_F(HFRTest, FailedAddressIsRetriedFirstOnceAnotherIsQueued) {
    EXPECT_EQ(HFR::Instance(), hfr);
    EXPECT_EQ(hfr->CurrentProgress(), -1.0f);
    server.AddFile("/a", "A");
    server.AddFile("/b", "B");
    // The fault covers a single request: the first fetch of /a gets a 500 and the retry gets the
    // file.
    server.SetFault("/a", FaultRule::Status(500, "", 1));
    hfr->StartService();
    hfr->Add2Queue(Url("/a"), Record());
    ASSERT_TRUE(player.RunUntil([&] { return errors == 1; }, 20));
    player.RunFrames(5);
    EXPECT_EQ(server.RequestCount("/a"), 1) << "retried with nothing else queued";
    EXPECT_TRUE(hfr->hasFailedRequest());

    // A second address is what sets off the retry. The failed one goes first, so /a is delivered
    // before /b and the error count stays at 1.
    hfr->Add2Queue(Url("/b"), Record());
    ASSERT_TRUE(player.RunUntil([&] { return delivered.size() == 2; }, 20));
    EXPECT_EQ(delivered, (std::vector<std::string>{"/a=A", "/b=B"}));
    EXPECT_EQ(errors, 1);
}

// A handler that hears of the first failure only replaces itself while it runs.
TEST_F(HFRTest, OnErrorMayReplaceItselfWhileItRuns) {
    server.SetFault("/a", FaultRule::Status(500, "", 1));
    server.AddFile("/a", "A");
    std::vector<std::string> heard;
    // The tag is read after onError has been emptied, so this passes only if the running closure
    // outlives its own replacement.
    hfr->onError = [this, &heard, tag = std::string("first failure")] {
        hfr->onError = {};
        heard.push_back(tag);
    };
    hfr->StartService();
    hfr->Add2Queue(Url("/a"), Record());
    // The same address queued twice counts as two requests, each with its own delivery.
    hfr->Add2Queue(Url("/a"), Record());
    ASSERT_TRUE(player.RunUntil([&] { return delivered.size() == 2; }, 20));
    EXPECT_EQ(heard, (std::vector<std::string>{"first failure"}));
}

TEST_F(HFRTest, PauseHoldsAndStopEndsTheService) {
    server.AddFile("/a", "A");
    hfr->StartService();
    hfr->Pause();
    hfr->Add2Queue(Url("/a"), Record());
    player.RunFrames(5);
    EXPECT_EQ(server.RequestCount(), 0);
    hfr->Resume();
    ASSERT_TRUE(player.RunUntil([&] { return delivered.size() == 1; }, 20));

    hfr->StopService();
    hfr->Add2Queue(Url("/a"), Record());
    player.RunFrames(5);
    EXPECT_EQ(server.RequestCount(), 1) << "the service went on after StopService";
}

TEST_F(HFRTest, StopServiceStillDeliversTheRequestInFlight) {
    server.AddFile("/slow", "S");
    server.AddFile("/b", "B");
    // The first byte is held back until Release, which keeps /slow in flight while the service is
    // stopped.
    server.SetFault("/slow", FaultRule::Of(Fault::SlowFirstByte));
    hfr->StartService();
    hfr->Add2Queue(Url("/slow"), Record());
    hfr->Add2Queue(Url("/b"), Record());
    ASSERT_TRUE(player.RunUntil([&] { return server.RequestCount() == 1; }, 20));
    EXPECT_GE(hfr->CurrentProgress(), 0.0f);
    hfr->StopService();
    // Stopping empties the queue, so /b is dropped although /slow is still to be delivered.
    EXPECT_EQ(hfr->queued(), 0u);
    server.Release();
    ASSERT_TRUE(player.RunUntil([&] { return delivered.size() == 1; }, 20));
    player.RunFrames(5);
    EXPECT_EQ(delivered, (std::vector<std::string>{"/slow=S"}));
    EXPECT_EQ(server.RequestCount(), 1);
    // Progress returns to -1, the idle value, once the last request has finished.
    EXPECT_EQ(hfr->CurrentProgress(), -1.0f);
}

TEST_F(HFRTest, RestartingTheServiceLeavesOneServiceFetching) {
    server.AddFile("/a", "A");
    server.AddFile("/b", "B");
    server.SetFault("/a", FaultRule::Of(Fault::SlowFirstByte));
    hfr->StartService();
    // One frame lets the first service begin before it is stopped, so a leftover of it could
    // compete with the second.
    player.RunFrames(1);
    hfr->StopService();
    hfr->StartService();
    hfr->Add2Queue(Url("/a"), Record());
    hfr->Add2Queue(Url("/b"), Record());
    ASSERT_TRUE(player.RunUntil([&] { return server.RequestCount() >= 1; }, 20));
    player.RunFrames(5);
    // With /a stalled, a single service cannot reach /b, so a second request here would mean two
    // services.
    EXPECT_EQ(server.RequestCount(), 1) << "two services fetched side by side";
    server.Release();
    ASSERT_TRUE(player.RunUntil([&] { return delivered.size() == 2; }, 20));
    EXPECT_EQ(delivered, (std::vector<std::string>{"/a=A", "/b=B"}));
}

TEST_F(HFRTest, CallbackOfADestroyedReceiverIsSkipped) {
    server.AddFile("/a", "A");
    auto* receiver = Engine::GameObject::Create("receiver");
    bool called = false;
    hfr->Add2Queue(Url("/a"), HFR::Callback(receiver, [&](const std::string&, const std::vector<std::uint8_t>&) { called = true; }));
    // The second entry marks the end of the wait: once it is delivered, the entry of the destroyed
    // receiver has had its turn.
    hfr->Add2Queue(Url("/a"), Record());
    Engine::Object::Destroy(receiver);
    hfr->StartService();
    ASSERT_TRUE(player.RunUntil([&] { return delivered.size() == 1; }, 20));
    EXPECT_FALSE(called);
}

}  // namespace
