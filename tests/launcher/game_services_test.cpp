/*
 * Drives Game's manifest download and its analytics start against a test HTTP server, on a player
 * whose clock the tests move by hand. The fixture sets up the application, the runtime and the
 * Game component, then gives Game a download address and an asset version. A test calls a static
 * Game method and runs frames until a file, a question or an announcement appears. Results come
 * back through two EventCenter listeners that fill a counter and a list. Game, the events and the
 * analytics keep process-wide state, so TearDown resets them between tests.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "engine/game_object.hpp"
#include "sdk/stand_ins/analytics.hpp"
#include "engine/platform/application.hpp"
#include "engine/player.hpp"
#include "framework/event/event_center.hpp"
#include "framework/runtime/runtime.hpp"
#include "launcher/dialog_question.hpp"
#include "launcher/definitions/download_event_definition.hpp"
#include "launcher/game.hpp"
#include "launcher/remote_configuration.hpp"
#include "launcher/update/http_downloader.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using Framework::Event::EventCenter;
using TestSupport::FaultRule;

// A launch controller of version 1.0.0 whose remote configuration names the test server as its
// download server, on the manual clock.
class GameServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Application::Configure(
            Engine::ApplicationConfig{.persistentDataPath = data.path().string(), .version = "1.0.0"});
        runtime = std::make_shared<Framework::RuntimeConfiguration>();
        runtime->updateMethod = Framework::RuntimeConfiguration::UpdateMethod::Http;
        // Ends both the request path, /res/7/db.bytes, and the stored path, res/db.bytes.
        runtime->dbFile = "db.bytes";
        auto* keeper = Engine::GameObject::Create("DontDestroy");
        Framework::InstallRuntime(player);
        game = keeper->AddComponent<Game>(ReleasePlatform::Pelcar, runtime);
        // The base address ends in /res. With asset version "7" and the file name db.bytes the
        // request goes to /res/7/db.bytes, the path under which the tests serve the manifest.
        Game::SetRemoteConfiguration(std::make_shared<RemoteConfiguration>(
            nlohmann::json{{"cdn", nlohmann::json::array({server.baseUrl() + "/res"})}}));
        Game::assetVersion = "7";
        EventCenter::Observe(DownloadEventDefinition::OnDownloadDB, onDownloadDB);
        EventCenter::Observe(DownloadEventDefinition::ShowDownloadDiolag, onQuestion);
    }
    void TearDown() override {
        // The registered callbacks capture this fixture, so they have to be gone before it is
        // destroyed.
        EventCenter::Reset();
        Sdk::Analytics::Reset();
        Game::ResetState();
        Engine::Application::ResetConfiguration();
    }
    // The version is part of the request path but not of the stored one: /res/7/db.bytes lands in
    // res/db.bytes.
    std::filesystem::path Stored() const { return data.path() / "res" / "db.bytes"; }

    TestSupport::TempDir data;
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    TestSupport::FaultServer server;
    std::shared_ptr<Framework::RuntimeConfiguration> runtime;
    // Not owned here; the component belongs to the object it was added to.
    Game* game = nullptr;
    int announced = 0;
    std::vector<DialogQuestion> questions;
    Framework::Event::Callback onDownloadDB = [this] { ++announced; };
    Framework::Event::CallbackWithParams onQuestion = [this](const std::vector<std::any>& args) {
        questions.push_back(*DialogQuestion::FromArgs(args));
    };
};

TEST_F(GameServicesTest, TheManifestArrivesAndIsAnnouncedASecondLater) {
    server.AddFile("/res/7/db.bytes", "manifest");
    Game::DownloadDB();
    ASSERT_TRUE(player.RunUntil([&] { return std::filesystem::exists(Stored()); }, 30));
    // Two frames let Game notice the finished transfer, yet stay well short of the second that
    // must pass before the announcement.
    player.RunFrames(2);
    EXPECT_EQ(game->downloader, nullptr);  // dropped once the manifest is in
    EXPECT_EQ(announced, 0);
    player.Advance(1.1);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(TestSupport::ReadFile(Stored()), "manifest");
}

TEST_F(GameServicesTest, AFailedManifestAsksAndTheRetryUsesTheSameDownloader) {
    server.AddFile("/res/7/db.bytes", "manifest");
    // The fault takes precedence over the file served at the same path, so clearing it later is
    // enough to make the retry succeed.
    server.SetFault("/res/7/db.bytes", FaultRule::Status(500));
    Game::DownloadDB();
    ASSERT_TRUE(player.RunUntil([&] { return !questions.empty(); }, 30));
    EXPECT_EQ(questions[0].description, "下载失败，请稍后再试");
    EXPECT_EQ(questions[0].confirmLabel, "重试");
    // Only the address is kept, to prove after the retry that the downloader was reused and not
    // replaced.
    auto* held = game->downloader.get();
    ASSERT_NE(held, nullptr);

    server.ClearFault("/res/7/db.bytes");
    questions[0].confirm.InvokeUnchecked();
    EXPECT_EQ(game->downloader.get(), held);
    // Waits for the announcement and not for the file, so the delay after the transfer is covered
    // too.
    ASSERT_TRUE(player.RunUntil([&] { return announced > 0; }, 30));
    EXPECT_EQ(TestSupport::ReadFile(Stored()), "manifest");
}

// The update asks for the manifest twice after unpacking the first package, a frame apart. With a
// first address that refuses connections, a second request while the first is still on its way must
// not make two transfers fail over separately, one of them reaching the end of the list.
TEST_F(GameServicesTest, AManifestAskedForAgainWhileOnItsWayFallsBackOnce) {
    Game::SetRemoteConfiguration(std::make_shared<RemoteConfiguration>(
        nlohmann::json{{"cdn", nlohmann::json::array({"http://127.0.0.1:1/res", server.baseUrl() + "/res"})}}));
    server.AddFile("/res/7/db.bytes", "manifest");
    Game::DownloadDB();
    Game::DownloadDB();
    // Stops on either outcome, a released downloader or a question, so a wrong fallback shows up
    // at the next line and not as a timeout.
    ASSERT_TRUE(player.RunUntil([&] { return !game->downloader || !questions.empty(); }, 30));
    ASSERT_TRUE(questions.empty()) << questions[0].description;
    player.Advance(1.1);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(TestSupport::ReadFile(Stored()), "manifest");
}

TEST_F(GameServicesTest, OnlyTheHttpMethodDownloads) {
    // Game was given this same shared object, so changing it after construction still takes
    // effect.
    runtime->updateMethod = Framework::RuntimeConfiguration::UpdateMethod::Oss;
    Game::DownloadDB();
    player.RunFrames(5);
    EXPECT_EQ(game->downloader, nullptr);
    EXPECT_EQ(server.RequestCount(), 0);
}

TEST_F(GameServicesTest, AnalyticsStartsWithTheBuildsProjectAndReportsStages) {
    // Both ids are set beforehand so that the check shows which of the two AnalyticsInit picks.
    Game::analyticsProductionAppId = "production-id";
    Game::analyticsTestAppId = "test-id";
    Game::AnalyticsInit();
    EXPECT_EQ(Sdk::Analytics::appId(), "production-id");  // version 1.0.0 is the application's own
    const auto& properties = Sdk::Analytics::superProperties();
    auto value = [&](const std::string& name) {
        for (const auto& [key, v] : properties)
            if (key == name) return v;
        // A missing property gives a default value, which makes the comparison fail and not the
        // lookup.
        return Sdk::AnalyticsValue{};
    };
    EXPECT_EQ(value("from"), Sdk::AnalyticsValue(1000LL));
    EXPECT_EQ(value("#app_version"), Sdk::AnalyticsValue(std::string("1.0.0")));
    EXPECT_EQ(properties.size(), 5u);

    Game::FirstDownload(DownloadStage::DownloadAssets);
    ASSERT_EQ(Sdk::Analytics::trackedEvents().size(), 1u);
    EXPECT_EQ(Sdk::Analytics::trackedEvents()[0].name, "newPlayer_download");
    // The stage is the last property of the event and travels as a number: DownloadAssets is 4.
    EXPECT_EQ(Sdk::Analytics::trackedEvents()[0].properties.back(),
              (std::pair<std::string, Sdk::AnalyticsValue>{"stage", 4LL}));
}

}  // namespace
