/*
 * Runs two downloaders against a local fault server, with a strategy that hands out addresses and
 * records the callbacks. A run calls PreDownload, draws addresses from MoveNext, reports each
 * result through OnSuccess or OnError, and closes with PostDownload. One downloader fetches one
 * address at a time; the other fetches side by side but still reports in address order. Stop, or
 * destroying the downloader, cuts a run short without PostDownload. The tests run the player until
 * an expected state is reached, then compare the recorded events.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "engine/player.hpp"
#include "framework/net/web_client_downloader.hpp"
#include "framework/net/web_request_downloader.hpp"
#include "tests/support/fault_server.hpp"

using namespace Framework::Networking;
using TestSupport::Fault;
using TestSupport::FaultRule;

namespace {

// Each callback becomes one string with a prefix for its kind, so a single vector comparison
// checks order, kind and content together.
class RecordingStrategy final : public IStrategy {
public:
    explicit RecordingStrategy(std::deque<std::string> addresses) : _addresses(std::move(addresses)) {}
    void PreDownload() override { events.push_back("pre"); }
    std::optional<std::string> MoveNext() override {
        // No value tells the downloader that the addresses are used up.
        if (_addresses.empty()) return std::nullopt;
        auto next = _addresses.front();
        _addresses.pop_front();
        return next;
    }
    void PostDownload() override { events.push_back("post"); }
    void OnSuccess(const std::vector<std::uint8_t>& data) override { events.push_back("ok:" + std::string(data.begin(), data.end())); }
    void OnSuccess(const std::string& file) override { events.push_back("file:" + file); }
    void OnError(const std::string& error) override { events.push_back("error:" + error); }

    std::vector<std::string> events;

private:
    std::deque<std::string> _addresses;
};

class DownloadersTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingStrategy> Strategy(std::deque<std::string> paths) {
        // An empty entry stays empty instead of becoming the bare server address, because a test
        // uses it to end the run.
        for (auto& path : paths)
            if (!path.empty()) path = server.baseUrl() + path;
        return std::make_shared<RecordingStrategy>(std::move(paths));
    }
    // True only after a run that went to its end. A stopped run records no "post", so waiting on
    // this after Stop would time out.
    bool Ended(const RecordingStrategy& strategy) const { return !strategy.events.empty() && strategy.events.back() == "post"; }

    // The fixture members outlive the downloaders, which are locals of the test bodies.
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    TestSupport::FaultServer server;
};

TEST_F(DownloadersTest, WebRequestDownloaderReportsEachResultInOrder) {
    server.AddFile("/a", "A");
    server.AddFile("/c", "C");
    server.SetFault("/b", FaultRule::Status(500));
    // The empty address ends the run just as a missing one would, so "/never" must not be
    // requested.
    auto strategy = Strategy({"/a", "/b", "/c", "", "/never"});
    WebRequestDownloader downloader(strategy);
    downloader.Start();
    ASSERT_TRUE(player.RunUntil([&] { return Ended(*strategy); }, 20));
    // The failed "/b" is reported in its place and does not keep "/c" from being fetched.
    EXPECT_EQ(strategy->events, (std::vector<std::string>{"pre", "ok:A", "error:HTTP/1.1 500 Fault", "ok:C", "post"}));
    EXPECT_EQ(server.RequestCount("/never"), 0);
    EXPECT_EQ(downloader.downloadedBytes(), 0u) << "counters are reset at the end of a run";
}

TEST_F(DownloadersTest, WebRequestDownloaderWithoutAddressesOnlyBracketsTheRun) {
    auto strategy = Strategy({});
    WebRequestDownloader downloader(strategy);
    downloader.Start();
    player.RunFrames(3);
    // Both brackets are called even when there is nothing between them.
    EXPECT_EQ(strategy->events, (std::vector<std::string>{"pre", "post"}));
    EXPECT_EQ(server.RequestCount(), 0);
}

TEST_F(DownloadersTest, WebRequestDownloaderSpeedIsTheGainSinceTheLastSample) {
    server.AddFile("/f", std::string(1500, 'f'));
    FaultRule stall = FaultRule::Of(Fault::StallMidBody);
    // The server sends 1000 of the 1500 bytes and then holds the rest until Release.
    stall.splitAt = 1000;
    server.SetFault("/f", stall);
    auto strategy = Strategy({"/f"});
    WebRequestDownloader downloader(strategy);  // no scheduler in this scene: the samples are taken here
    downloader.Start();
    ASSERT_TRUE(player.RunUntil([&] {
        // Sampling inside the condition makes the last sample the one taken at 1000 bytes, which
        // the speed check below builds on.
        downloader.CalcSpeed();
        return downloader.currentDownloadedBytes() == 1000;
    }, 20));
    server.Release();
    // Two events are "pre" and "ok". Stopping here, before "post", matters because the end of the
    // run resets the counters.
    ASSERT_TRUE(player.RunUntil([&] { return strategy->events.size() == 2; }, 20));
    downloader.CalcSpeed();
    EXPECT_EQ(downloader.downloadedBytes(), 1500u);
    EXPECT_EQ(downloader.currentDownloadedBytes(), 0u);
    // The finished file moved from the current count to the total, so the gain is 1500 + 0 - 1000
    // = 500.
    EXPECT_EQ(downloader.speed(), 500u);
}

TEST_F(DownloadersTest, WebRequestDownloaderSpeedAfterAFailedTransferIsZeroNotAWrappedCount) {
    server.AddFile("/f", std::string(1500, 'f'));
    FaultRule stall = FaultRule::Of(Fault::StallMidBody);
    stall.splitAt = 1000;
    server.SetFault("/f", stall);
    // A second server holds the next address open, so the run is still going when the speed is
    // sampled and its counters are not yet reset.
    TestSupport::FaultServer other;
    other.AddFile("/held", "H");
    other.SetFault("/held", FaultRule::Of(Fault::SlowFirstByte));
    // Built directly because the helper puts the same server in front of each path.
    auto strategy = std::make_shared<RecordingStrategy>(
        std::deque<std::string>{server.baseUrl() + "/f", other.baseUrl() + "/held"});
    WebRequestDownloader downloader(strategy);
    downloader.Start();
    ASSERT_TRUE(player.RunUntil([&] {
        downloader.CalcSpeed();
        return downloader.currentDownloadedBytes() == 1000;
    }, 20));
    server.Stop();  // the 1000 bytes in flight are lost with the connection
    // Waits until the failure is recorded and the next request has arrived. By then the lost bytes
    // no longer count and the held transfer has delivered none.
    ASSERT_TRUE(player.RunUntil([&] { return strategy->events.size() == 2 && other.RequestCount() == 1; }, 20));
    downloader.CalcSpeed();
    // The count went from 1000 down to 0. Subtracting that in an unsigned type would wrap to a
    // huge number, so a loss has to read as 0.
    EXPECT_EQ(downloader.speed(), 0u);
    other.Release();
    ASSERT_TRUE(player.RunUntil([&] { return Ended(*strategy); }, 20));
}

TEST_F(DownloadersTest, WebRequestDownloaderStopEndsTheRunQuietly) {
    server.AddFile("/slow", "S");
    server.SetFault("/slow", FaultRule::Of(Fault::SlowFirstByte));
    // The second address would cause another request or event if the run went on after Stop.
    auto strategy = Strategy({"/slow", "/slow"});
    WebRequestDownloader downloader(strategy);
    downloader.Start();
    // Makes sure the transfer is in flight, so that Stop has something to interrupt.
    ASSERT_TRUE(player.RunUntil([&] { return server.RequestCount() == 1; }, 20));
    downloader.Stop();
    // The answer is let go only after Stop, so a late result has the chance to be reported by
    // mistake.
    server.Release();
    player.RunFrames(10);
    EXPECT_EQ(strategy->events, (std::vector<std::string>{"pre"}));
}

// A strategy that gives up on the first failure and starts over takes every address exactly once.
TEST_F(DownloadersTest, WebRequestDownloaderStoppedFromAStrategyCallbackTakesNoFurtherAddress) {
    server.SetFault("/bad", FaultRule::Status(500));
    server.AddFile("/next", "N");
    // Passes the callbacks on to the recorder, but stops the downloader from inside OnError, and
    // on request starts it again there.
    struct Restarting final : IStrategy {
        RecordingStrategy& inner;
        WebRequestDownloader* downloader = nullptr;
        bool restart = false;
        explicit Restarting(RecordingStrategy& s) : inner(s) {}
        void PreDownload() override { inner.PreDownload(); }
        std::optional<std::string> MoveNext() override { return inner.MoveNext(); }
        void PostDownload() override { inner.PostDownload(); }
        void OnSuccess(const std::vector<std::uint8_t>& data) override { inner.OnSuccess(data); }
        void OnSuccess(const std::string& file) override { inner.OnSuccess(file); }
        void OnError(const std::string& error) override {
            inner.OnError(error);
            downloader->Stop();
            // The new run begins while the old one is still inside this callback. When the
            // callback returns, the old run must notice that it was stopped, or both would draw
            // addresses.
            if (restart) downloader->Start();
        }
    };
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "stop and start again" : "stop");
        auto strategy = Strategy({"/bad", "/next"});
        auto wrapper = std::make_shared<Restarting>(*strategy);
        wrapper->restart = restart;
        WebRequestDownloader stopping(wrapper);
        // Set after construction because the downloader needs the strategy first. It has to be in
        // place before Start can lead to OnError.
        wrapper->downloader = &stopping;
        // The server is shared by both rounds, so its counter is compared as a difference.
        const int before = server.RequestCount("/next");
        stopping.Start();
        // Accepts more than two events, since a restart may already have added its own "pre" in
        // the same step.
        ASSERT_TRUE(player.RunUntil([&] { return strategy->events.size() >= 2; }, 20));
        if (restart) {
            ASSERT_TRUE(player.RunUntil([&] { return Ended(*strategy); }, 20));
        }
        player.RunFrames(5);
        // The address queue is not rewound: "/bad" is gone after the first run, so the restarted
        // one begins with "/next" and takes it once.
        const std::vector<std::string> expected =
            restart ? std::vector<std::string>{"pre", "error:HTTP/1.1 500 Fault", "pre", "ok:N", "post"}
                    : std::vector<std::string>{"pre", "error:HTTP/1.1 500 Fault"};
        EXPECT_EQ(strategy->events, expected);
        EXPECT_EQ(server.RequestCount("/next"), before + (restart ? 1 : 0)) << "an address was fetched after Stop";
    }
}

// The owner may drop the downloader from a strategy callback; the run ends without touching it.
TEST_F(DownloadersTest, DownloadersMayBeDestroyedFromAStrategyCallback) {
    server.SetFault("/bad", FaultRule::Status(500));
    server.AddFile("/good", "G");
    // Destroys the downloader from inside its own result callback, for success as well as for
    // failure.
    struct Dropping final : IStrategy {
        RecordingStrategy& inner;
        std::unique_ptr<IDownloader>* owner = nullptr;
        explicit Dropping(RecordingStrategy& s) : inner(s) {}
        void PreDownload() override { inner.PreDownload(); }
        std::optional<std::string> MoveNext() override { return inner.MoveNext(); }
        void PostDownload() override { inner.PostDownload(); }
        void OnSuccess(const std::vector<std::uint8_t>& data) override {
            inner.OnSuccess(data);
            // The downloader's members are gone after this line, so the code that called back may
            // not use them. The strategy itself survives, because the test holds a share of it.
            owner->reset();
        }
        void OnSuccess(const std::string& file) override { inner.OnSuccess(file); }
        void OnError(const std::string& error) override {
            inner.OnError(error);
            owner->reset();
        }
    };
    for (bool webClient : {false, true}) {
        for (const char* path : {"/bad", "/good"}) {
            SCOPED_TRACE(std::string(webClient ? "WebClientDownloader " : "WebRequestDownloader ") + path);
            // The same path twice means that a run which continued would produce a third event.
            auto strategy = Strategy({path, path});
            auto dropping = std::make_shared<Dropping>(*strategy);
            std::unique_ptr<IDownloader> downloader;
            if (webClient)
                downloader = std::make_unique<WebClientDownloader>(dropping);
            else
                downloader = std::make_unique<WebRequestDownloader>(dropping);
            // The strategy needs the owner's address before Start, as the first result already
            // empties it.
            dropping->owner = &downloader;
            downloader->Start();
            ASSERT_TRUE(player.RunUntil([&] { return downloader == nullptr; }, 20));
            player.RunFrames(5);
            // These are "pre" and the one result. Neither the second address nor "post" may follow
            // the destruction.
            EXPECT_EQ(strategy->events.size(), 2u);
        }
    }
}

TEST_F(DownloadersTest, WebClientDownloaderFetchesSideBySideAndReportsInOrder) {
    server.AddFile("/slow", "S");
    server.AddFile("/fast", "F");
    server.SetFault("/slow", FaultRule::Of(Fault::SlowFirstByte));
    auto strategy = Strategy({"/slow", "/fast", "/missing"});
    WebClientDownloader downloader(strategy);
    downloader.Start();
    // The first answer is still held back, so a count of 3 is possible only if the fetches
    // overlap. One at a time would stay at 1.
    ASSERT_TRUE(player.RunUntil([&] { return server.RequestCount() == 3; }, 20)) << "the fetches did not overlap";
    // Gives the two unheld answers time to arrive. They must wait behind "/slow" all the same.
    player.RunFrames(5);
    EXPECT_EQ(strategy->events, (std::vector<std::string>{"pre"})) << "a later result overtook the first";
    server.Release();
    ASSERT_TRUE(player.RunUntil([&] { return Ended(*strategy); }, 20));
    // "/missing" was not added to the server, so it ends in a 404, reported last because its
    // address came last.
    EXPECT_EQ(strategy->events, (std::vector<std::string>{"pre", "ok:S", "ok:F", "error:HTTP/1.1 404 Fault", "post"}));
    EXPECT_EQ(downloader.speed(), 0u);
}

TEST_F(DownloadersTest, WebClientDownloaderStopAbandonsItsFetches) {
    server.AddFile("/slow", "S");
    server.SetFault("/slow", FaultRule::Of(Fault::SlowFirstByte));
    auto strategy = Strategy({"/slow", "/slow"});
    WebClientDownloader downloader(strategy);
    downloader.Start();
    // Both fetches are under way before Stop, so there are two to abandon.
    ASSERT_TRUE(player.RunUntil([&] { return server.RequestCount() == 2; }, 20));
    downloader.Stop();
    server.Release();
    player.RunFrames(10);
    EXPECT_EQ(strategy->events, (std::vector<std::string>{"pre"}));
    // Stop also empties the queue of waiting fetches, so the answers released afterwards have
    // nowhere to be reported.
    EXPECT_EQ(downloader.pending(), 0u);
}

}  // namespace
