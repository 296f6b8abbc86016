/*
 * Exercises the launcher state that Game keeps in static members, together with the
 * RemoteConfiguration reader behind many of its getters. The fixture tests wake Game components
 * with a chosen platform and runtime configuration and put a remote document in place directly, so
 * no request is made. A getter then answers from the remote document, the runtime configuration or
 * a default, and the tests settle which source wins. Static state outlives the objects of a test,
 * so it has to be cleared between tests. The last two tests build RemoteConfiguration on its own
 * and use no fixture.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>

#include "engine/game_object.hpp"
#include "engine/platform/application.hpp"
#include "engine/player.hpp"
#include "engine/scene_manager.hpp"
#include "framework/asset/asset_loader.hpp"
#include "framework/log/log_manager.hpp"
#include "framework/log/rd.hpp"
#include "launcher/dont_destroy.hpp"
#include "launcher/dont_destroy_object_instance.hpp"
#include "launcher/game.hpp"
#include "launcher/remote_configuration.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using Framework::RuntimeConfiguration;
using Loader = Framework::Asset::AssetLoader;

// Gives each test a configured application, a temporary data directory and a running player.
// Members are built before SetUp runs and destroyed after TearDown, so the player exists
// throughout both.
class LaunchStateTest : public ::testing::Test {
protected:
    // The version set here is what Game falls back to when AppVersion is empty, and the data path
    // is the base of the default asset search path, which the tests expect as its "res"
    // subdirectory.
    void SetUp() override {
        Engine::Application::Configure(
            Engine::ApplicationConfig{.persistentDataPath = data.path().string(), .version = "2.3.1"});
    }
    // The loader's configuration, the log's game version and the application settings live outside
    // Game, so each gets its own reset here. A value left behind would reach the next test in the
    // same process.
    void TearDown() override {
        Game::ResetState();
        Loader::assetConfiguration = {};
        Framework::Log::LogManager::gameVersion.reset();
        Engine::Application::ResetConfiguration();
    }

    // With no arguments this gives a configuration that exists but holds no keys, which is a
    // different case from having no configuration at all.
    static std::shared_ptr<RuntimeConfiguration> Config(std::vector<RuntimeConfiguration::StringVal> strings = {},
                                                        std::vector<RuntimeConfiguration::BoolVal> bools = {}) {
        auto config = std::make_shared<RuntimeConfiguration>();
        config->strings = std::move(strings);
        config->bools = std::move(bools);
        return config;
    }
    // The component is awake when this returns: callers read Game::instance() and the settled
    // version without running a frame. The object's name matters too, because later lookups by
    // name search for it.
    Game* Wake(ReleasePlatform platform, std::shared_ptr<RuntimeConfiguration> config) {
        return Engine::GameObject::Create("DontDestroy")->AddComponent<Game>(platform, std::move(config));
    }
    // Replaces the whole document instead of merging into it, so keys from an earlier call are
    // gone. Malformed JSON throws here, before Game is touched.
    static void Hold(const char* entry) {
        Game::SetRemoteConfiguration(std::make_shared<RemoteConfiguration>(nlohmann::json::parse(entry)));
    }

    // Declared before the player and therefore destroyed after it, so the directory object
    // outlives the engine objects that were given its path.
    TestSupport::TempDir data;
    // With the manual clock, a test steps frames itself through RunFrame.
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
};

TEST_F(LaunchStateTest, ChannelCodeAndMakerChannelFollowThePlatform) {
    // Several inputs share code 0 (0, 12 and -1), so the code alone does not identify a platform.
    // Value 5 is the one row with the flag off, though it has a code of its own, 1003.
    struct Case {
        int platform;
        std::int32_t code;
        bool pelcar;
    } cases[] = {{0, 0, true},     {1, 2000, true},  {2, 1000, true},  {5, 1003, false},
                 {10, 1008, true}, {11, 3010, true}, {12, 0, true},    {-1, 0, true}};
    for (const auto& c : cases) {
        Wake(static_cast<ReleasePlatform>(c.platform), Config());
        EXPECT_EQ(Game::GetPlantformForm(), c.code) << c.platform;
        EXPECT_EQ(Game::isPelcar, c.pelcar) << c.platform;
        // The object must be gone before the next row. A Game that is still alive stays the
        // instance, and the next Wake would then be checked against the previous platform.
        Engine::Object::DestroyImmediate(Game::instance()->gameObject());
    }
    EXPECT_EQ(Game::GetPlantformForm(), 0);  // no instance
    EXPECT_EQ(ParseReleasePlatform("YingYongBao"), ReleasePlatform::YingYongBao);
    // An unknown name gives an absent value instead of falling back to some default platform.
    EXPECT_EQ(ParseReleasePlatform("Nope"), std::nullopt);
}

TEST_F(LaunchStateTest, WakingSettlesTheVersionAndTheAssetConfiguration) {
    // Both flags start as true so that the false values checked below can only come from waking.
    Game::HotfixDllInit = Game::CompressZipFileFinish = true;
    // A non-empty AppVersion takes precedence over the application's 2.3.1 and makes this a
    // non-production build.
    auto config = Config({{"AppVersion", "9.9.9"}});
    config->assetEnv = RuntimeConfiguration::AssetEnv::Bundles;
    config->decryptKey = "key";
    // A negative length shows how the value is widened: -1 keeps its sign and becomes 2^64 - 1 in
    // the unsigned result.
    config->assetLength = -1;
    auto* game = Wake(ReleasePlatform::TapTap, config);

    EXPECT_EQ(Game::instance(), game);
    EXPECT_EQ(Game::version(), "9.9.9");
    EXPECT_FALSE(Game::IsProductionBuild());
    EXPECT_EQ(Framework::Log::LogManager::gameVersion, "9.9.9");
    EXPECT_FALSE(Game::HotfixDllInit);
    EXPECT_FALSE(Game::CompressZipFileFinish);
    ASSERT_NE(Game::assetConfiguration(), nullptr);
    EXPECT_EQ(Game::assetConfiguration()->searchPath, (data.path() / "res").string());
    EXPECT_EQ(Game::assetConfiguration()->assetLength, 0xFFFFFFFFFFFFFFFFull);  // sign-extended
    EXPECT_EQ(Game::assetConfiguration()->decryptKey, "key");
    EXPECT_NE(Game::assetConfiguration()->naming, nullptr);
    // The loader holds a configuration object of its own, so the fields are compared one by one.
    // The naming pointer is equal in both, meaning they share one naming object.
    EXPECT_EQ(Loader::assetConfiguration.searchPath, Game::assetConfiguration()->searchPath);
    EXPECT_EQ(Loader::assetConfiguration.assetEnv, RuntimeConfiguration::AssetEnv::Bundles);
    EXPECT_EQ(Loader::assetConfiguration.naming, Game::assetConfiguration()->naming);

    // A second Game removes its own object; the first stays the instance.
    auto* second = Wake(ReleasePlatform::Corvel, Config());
    // A frame runs before the lookup by name, so that a removal deferred within the frame has
    // taken effect. Otherwise the lookup could still meet the second object, which has the same
    // name.
    player.RunFrame();
    EXPECT_EQ(Game::instance(), game);
    EXPECT_EQ(Engine::GameObject::FindByName("DontDestroy"), game->gameObject());
    EXPECT_TRUE(Game::isPelcar);
    (void)second;
}

// An AppVersion key that is present but empty counts as not set: the version becomes the
// application's 2.3.1. With useStreamingAssets on, the configured path replaces the data
// directory's "res" as the search path.
TEST_F(LaunchStateTest, EmptyAppVersionIsAProductionBuildAndStreamingAssetsMoveTheSearchPath) {
    Wake(ReleasePlatform::None, Config({{"AppVersion", ""}, {"StreamingAssetsPath", "/opt/assets"}},
                                       {{"useStreamingAssets", true}}));
    EXPECT_EQ(Game::version(), "2.3.1");
    EXPECT_TRUE(Game::IsProductionBuild());
    EXPECT_EQ(Game::assetConfiguration()->searchPath, "/opt/assets");
    EXPECT_TRUE(Game::useStreamingAssets());
    EXPECT_EQ(Game::streamingAssetsPath(), "/opt/assets");
}

TEST_F(LaunchStateTest, RemoteSwitchesAnswerTheirDefaultsWithoutDocumentOrKey) {
    // Runs the same expectations for two states, no document at all and a document without the
    // keys. The trace text tells which of the two failed.
    auto check = [](bool document) {
        SCOPED_TRACE(document ? "key missing" : "no document");
        EXPECT_EQ(Game::latestAppVersion(), std::nullopt);
        EXPECT_EQ(Game::latestAppUri(), std::nullopt);
        EXPECT_EQ(Game::announcementUrl(), std::nullopt);
        // The one getter here whose answer differs between the two states: absent without a
        // document, but an empty string when a document lacks the key.
        EXPECT_EQ(Game::webBindBuidUrl(), document ? std::optional<std::string>("") : std::nullopt);
        EXPECT_TRUE(Game::updateEnabled());
        EXPECT_TRUE(Game::codeExchangeEnabled());
        EXPECT_EQ(Game::notifyUrl(), "");
        EXPECT_EQ(Game::sdkRequestUrl(), "https://account.example/");
        EXPECT_TRUE(Game::scriptVideoEnabled());
        EXPECT_TRUE(Game::drawAnimSwitch());
        EXPECT_EQ(Game::localTime(), 0);
        EXPECT_EQ(Game::activeImageId(), 0);
        EXPECT_EQ(Game::runMarqueeUrl(), "https://static.example/tickers.json");
        EXPECT_FALSE(Game::canReport());
    };
    // The fallbacks for these two addresses are static fields, not constants in the getters, so
    // they are set before the first check.
    Game::defaultSdkRequestUrl = "https://account.example/";
    Game::defaultRunMarqueeUrl = "https://static.example/tickers.json";
    check(false);
    Hold(R"({"other": 1})");
    check(true);

    // Each value differs from its default, so a getter that ignored its key or read a wrong one
    // would fail below.
    Hold(R"({"appver": "2.4.0", "appuri": "https://dl/", "announcement": "http://a/", "weburl": "http://w/",
             "updateEnabled": false, "codeExchangeEnabled": false, "notifyUrl": "http://n/", "sdkUrl": "http://s/",
             "scriptVideoEnabled": false, "drawAnimSwitch": false, "localTime": 7, "activeImageId": -3,
             "runmarquee": "http://m/", "canReport": 1})");
    EXPECT_EQ(Game::latestAppVersion(), "2.4.0");
    EXPECT_EQ(Game::latestAppUri(), "https://dl/");
    EXPECT_EQ(Game::announcementUrl(), "http://a/");
    EXPECT_EQ(Game::webBindBuidUrl(), "http://w/");
    EXPECT_FALSE(Game::updateEnabled());
    EXPECT_FALSE(Game::codeExchangeEnabled());
    EXPECT_EQ(Game::notifyUrl(), "http://n/");
    EXPECT_EQ(Game::sdkRequestUrl(), "http://s/");
    EXPECT_FALSE(Game::scriptVideoEnabled());
    EXPECT_FALSE(Game::drawAnimSwitch());
    EXPECT_EQ(Game::localTime(), 7);
    EXPECT_EQ(Game::activeImageId(), -3);
    EXPECT_EQ(Game::runMarqueeUrl(), "http://m/");
    EXPECT_TRUE(Game::canReport());

    // canReport is a number read as a flag: 1 gave true above and 0 gives false. updateEnabled has
    // to be a real boolean; the text "no" is not converted and does not fall back to the default
    // true.
    Hold(R"({"canReport": 0, "updateEnabled": "no"})");
    EXPECT_FALSE(Game::canReport());
    EXPECT_THROW(Game::updateEnabled(), nlohmann::json::exception);  // the reader's error reaches the caller
}

TEST_F(LaunchStateTest, RuntimeSwitchesWithoutAConfigurationAnswerFalseOrAbsent) {
    EXPECT_FALSE(Game::useStreamingAssets());
    EXPECT_EQ(Game::streamingAssetsPath(), std::nullopt);
    EXPECT_FALSE(Game::compatibleVersion());
    EXPECT_EQ(Game::compatibleAssetsPath(), std::nullopt);
    // Unlike the other switches here, the guide is on when nothing is configured.
    EXPECT_TRUE(Game::guideEnable());
    EXPECT_EQ(Game::publisher(), std::nullopt);
    // Test mode decides the publisher on its own, even with no runtime configuration to read.
    Game::SetIsTestMode(true);
    EXPECT_EQ(Game::publisher(), RuntimeConfiguration::Publisher::Cp);

    auto config = Config({{"CompatibleAssetsPath", "old"}}, {{"compatibleVersion", true}});
    config->publisher = RuntimeConfiguration::Publisher::PelcarAndroid;
    Wake(ReleasePlatform::Pelcar, config);
    EXPECT_TRUE(Game::compatibleVersion());
    EXPECT_EQ(Game::compatibleAssetsPath(), "old");
    EXPECT_EQ(Game::publisher(), RuntimeConfiguration::Publisher::Cp);
    // The configured publisher was only hidden by test mode. It shows again as soon as the mode is
    // off, so the choice is made on each read and not fixed at waking.
    Game::SetIsTestMode(false);
    EXPECT_EQ(Game::publisher(), RuntimeConfiguration::Publisher::PelcarAndroid);
}

TEST_F(LaunchStateTest, GuideFollowsRemoteThenRuntimeKeyThenTheGuideFile) {
    // The guide file is looked up relative to the working directory, which belongs to the whole
    // process. The test moves into its own directory and moves back at the end; a failed EXPECT
    // does not return early, so the last line is still reached.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(data.path());
    Wake(ReleasePlatform::Pelcar, Config({}, {{"guideEnable", false}}));
    // A remote 0 does not settle the answer. It falls through to the runtime key, which is false
    // here, and then to the file, so creating the file turns the guide on.
    Hold(R"({"guideEnable": 0})");
    EXPECT_FALSE(Game::guideEnable());
    // The file is empty, so its presence is what counts.
    TestSupport::WriteFile(data.path() / ".guide", "");
    EXPECT_TRUE(Game::guideEnable());
    std::filesystem::remove(data.path() / ".guide");
    EXPECT_FALSE(Game::guideEnable());
    // With the file gone and the runtime key false, the remote value alone turns the guide on. Any
    // doubt about 1 being special is settled by using 2.
    Hold(R"({"guideEnable": 2})");
    EXPECT_TRUE(Game::guideEnable());
    std::filesystem::current_path(previous);
}

TEST_F(LaunchStateTest, GoingOfflineLeavesTheGame) {
    Game::isEnteredGame = true;
    Game::SetIsOnline(true);
    EXPECT_TRUE(Game::isEnteredGame);
    // Only the step to offline clears the entered flag. Going online leaves it as it is, also when
    // it was set while offline, as the last lines check.
    Game::SetIsOnline(false);
    EXPECT_FALSE(Game::isOnline());
    EXPECT_FALSE(Game::isEnteredGame);
    Game::isEnteredGame = true;
    Game::SetIsOnline(true);
    EXPECT_TRUE(Game::isEnteredGame);
}

TEST_F(LaunchStateTest, PersistentObjectsSurviveSceneChangesAndHostRoutines) {
    Engine::SceneManager::RegisterBuiltInScene(0, "Assets/Scenes/A.unity", [](Engine::Scene&) {});
    auto* keeper = Engine::GameObject::Create("DontDestroy");
    keeper->AddComponent<DontDestroy>();
    auto* host = keeper->AddComponent<DontDestroyObjectInstance>();
    EXPECT_EQ(DontDestroyObjectInstance::instance(), host);
    auto* plain = Engine::GameObject::Create("plain");
    // A handle is used because the object is expected to be destroyed with its scene. The raw
    // pointer would dangle then, while the handle can still be tested and turns false.
    const Engine::Handle<Engine::GameObject> plainHandle(plain);
    player.RunFrame();  // DontDestroy marks its object when it starts
    Engine::SceneManager::LoadScene(0);
    player.RunFrame();
    EXPECT_EQ(Engine::GameObject::FindByName("DontDestroy"), keeper);
    EXPECT_FALSE(plainHandle);
    // This differs from Game, where the first instance stays and a later one removes itself.
    auto* later = Engine::GameObject::Create("later")->AddComponent<DontDestroyObjectInstance>();
    EXPECT_EQ(DontDestroyObjectInstance::instance(), later);  // the last one to wake
    // The scene registry is static and is not covered by TearDown, so the test clears it itself.
    Engine::SceneManager::ClearBuiltInScenes();
}

TEST(RemoteConfigurationTest, NullTextHoldsNothingAndLogsTheFailure) {
    // Empty text and the JSON literal null end in the same state: no data, absent lists, and
    // getters that hand back the caller's default. Neither makes the constructor throw.
    for (const char* text : {"", "null"}) {
        // Cleared in each round, so the message found below belongs to this construction and not
        // to the previous one.
        Framework::Log::RD::Clear();
        RemoteConfiguration config{std::string_view(text)};
        EXPECT_NE(Framework::Log::RD::GetLog().value_or("").find("远程配置获取失败"), std::string::npos);
        EXPECT_EQ(config.data(), nullptr);
        EXPECT_FALSE(config.apis() || config.cdns() || config.wl() || config.intercept() || config.ipWl());
        EXPECT_FALSE(config.Contains("api"));
        EXPECT_EQ(config.GetString("k", "d"), "d");
        EXPECT_EQ(config.GetInt("k", 4), 4);
        EXPECT_TRUE(config.GetBool("k", true));
        EXPECT_TRUE(config.checkMaintaince());
        EXPECT_EQ(config.GetJsonData("k", nlohmann::json(3)), nlohmann::json(3));
    }
}

TEST(RemoteConfigurationTest, ArraysAndTypedGetters) {
    Framework::Log::RD::Clear();
    RemoteConfiguration config{std::string_view(
        R"({"api": ["a1", "a2"], "cdn": [], "getIntercept": ["i"], "getWlAll": ["w"], "checkIpInWl": "x",
            "ids": [1, 2, 3], "neg": [-1], "checkMaintaince": false, "obj": {"k": 1}, "frac": 1.5})")};
    EXPECT_NE(Framework::Log::RD::GetLog().value_or("").find("远程配置"), std::string::npos);
    EXPECT_EQ(config.apis(), (std::vector<std::string>{"a1", "a2"}));
    // An empty array gives an empty list, which is distinct from the absent value for a key that
    // is missing or not an array.
    EXPECT_EQ(config.cdns(), std::vector<std::string>{});
    EXPECT_EQ(config.intercept(), std::vector<std::string>{"i"});
    EXPECT_EQ(config.wl(), std::vector<std::string>{"w"});
    EXPECT_EQ(config.ipWl(), std::nullopt);  // not an array
    EXPECT_FALSE(config.checkMaintaince());
    EXPECT_EQ(config.GetJsonData("obj", nullptr), nlohmann::json::parse(R"({"k": 1})"));

    // Starts longer than the source array to show that the output is replaced: four nines become
    // 1, 2, 3 with no nine left at the end.
    std::vector<std::uint32_t> ids{9, 9, 9, 9};
    config.GetUintArray("ids", ids);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3}));
    // A negative element wraps to unsigned, so -1 becomes 2^32 - 1 and is not rejected.
    config.GetUintArray("neg", ids);
    EXPECT_EQ(ids, std::vector<std::uint32_t>{0xFFFFFFFFu});
    // A missing key empties the output, so callers cannot rely on earlier contents surviving as a
    // default.
    config.GetUintArray("missing", ids);
    EXPECT_TRUE(ids.empty());
    std::vector<std::string> names{"old"};
    config.GetStringArray("api", names);
    EXPECT_EQ(names, (std::vector<std::string>{"a1", "a2"}));

    // A member of another type than asked is the reader's error.
    EXPECT_THROW(config.GetString("ids", ""), nlohmann::json::exception);
    // A fraction is refused, not cut down to 1.
    EXPECT_THROW(config.GetInt("frac", 0), nlohmann::json::exception);
    EXPECT_THROW(config.GetBool("api", false), nlohmann::json::exception);
    EXPECT_THROW(config.GetStringArray("ids", names), nlohmann::json::exception);
    // The elements of "api" are converted during construction, so a wrong element type throws
    // there and not at a later apis() call. A value that is no array at all, like "checkIpInWl"
    // above, is merely treated as absent.
    EXPECT_THROW(RemoteConfiguration(nlohmann::json::parse(R"({"api": [1]})")), nlohmann::json::exception);
}

}  // namespace
