// Scene 0 as the launcher bundle describes it, on the manual clock: the start-up steps in their
// order, the platform's answers, each logo's fade-in, stay and fade-out, and scene 1 by index.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/texture2d.hpp"
#include "engine/platform/device_profile.hpp"
#include "engine/platform/physics.hpp"
#include "engine/platform/screen.hpp"
#include "engine/scene.hpp"
#include "engine/scene_manager.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_layout.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/web/java_bridge.hpp"
#include "framework/core/device_info.hpp"
#include "framework/event/event_center.hpp"
#include "framework/log/rd.hpp"
#include "framework/ui/ui_fit.hpp"
#include "launcher/definitions/download_event_definition.hpp"
#include "launcher/game.hpp"
#include "launcher/global_info.hpp"
#include "launcher/launcher_scenes.hpp"
#include "launcher/network_lines.hpp"
#include "launcher/singleton_manager.hpp"
#include "launcher/splash.hpp"
#include "launcher/splash_scene.hpp"
#include "launcher/ui/user_private_controller.hpp"
#include "sdk/distribute_platform.hpp"
#include "sdk/qx_sdk_manage.hpp"
#include "sdk/stand_ins/analytics.hpp"
#include "sdk/stand_ins/crash_report.hpp"
#include "sdk/varn_sdk_center_stand_in.hpp"
#include "sdk/varn_sdk_interface.hpp"
#include "tests/launcher/ui/screens_fixture.hpp"

namespace {

using Framework::Event::EventCenter;
using E = DownloadEventDefinition;

constexpr double kFrame = 1.0 / 60;

// What the run of scene 0 showed: each logo when it stood at full alpha, the image's alpha per
// frame, and when scene 1 opened.
struct Shown {
    int position = 0;
    std::string texture;
    double time = 0;
    Engine::Vector2 size;  // the image as laid out
    Engine::Vector2 area;  // the area it is fitted into
};

class SplashSceneTest : public ScreensTest::ScreensFixture {
protected:
    void SetUp() override {
        ScreensFixture::SetUp();
        Engine::DeviceProfile profile = Engine::DeviceProfile::Desktop();
        profile.screenWidth = 2400;
        profile.screenHeight = 1080;
        profile.safeArea = {80, 0, 2240, 1080};
        Engine::DeviceProfile::Use(profile);
        NetworkLines::productionLines = {"http://127.0.0.1:1/a", "http://127.0.0.1:1/b",
                                         "http://127.0.0.1:1/c"};
        NetworkLines::testLines = NetworkLines::productionLines;
        GlobalInfo::IsReadyToUpdate = false;
        Engine::SceneManager::RegisterBuiltInScene(
            1, "Assets/Scenes/Launcher.unity",
            [](Engine::Scene& scene) { Engine::GameObject::CreateIn(scene, "LauncherStub"); });
        for (std::uint32_t id : {E::OnSDKInitComplete, E::OnPermissionGranted})
            EventCenter::Observe(
                id, Framework::Event::Callback([this, id] {
                    steps.push_back(std::to_string(id) +
                                    (QXSdkStandIn::calls().empty() ? "" : " after the maker's SDK"));
                    if (id == E::OnPermissionGranted) grantedAt = player.time();
                }));
        QXSdkStandIn::Install();
    }

    // Loads scene 0 of a build of `platform` and follows its splash.
    void Open(ReleasePlatform platform, SplashSettings settings) {
        if (platform == ReleasePlatform::Corvel) {
            Engine::JavaBridge::Install(player);
            VarnSdkCenterStandIn::Install(VarnSdkInterface::ClassName(), VarnSdkScript::Parse(script));
        }
        Engine::SceneManager::RegisterBuiltInScene(
            0, "Assets/Scenes/Splash.unity", [platform, settings](Engine::Scene& scene) {
                BuildSplashScene(scene,
                                 {platform, std::make_shared<Framework::RuntimeConfiguration>(), settings});
            });
        Engine::SceneManager::LoadScene(0);
        auto* object = Engine::GameObject::FindByName("Splash");
        ASSERT_NE(object, nullptr);
        splash = object->GetComponent<Splash>();
        ASSERT_NE(splash, nullptr);
        logos = splash->logos;
        splash->LogoShown.Add(MulticastEvent<int>::Handler([this](int position) {
            const auto* image = splash->image.Get();  // the splash raises it, so it is there
            const auto* area = Engine::GameObject::FindByName("LogoArea");
            shown.push_back(
                {position, image->texture->name, player.time(),
                 Engine::RectLayout::RectOf(*image->GetComponent<Engine::RectTransform>()).size(),
                 Engine::RectLayout::RectOf(*area->GetComponent<Engine::RectTransform>()).size()});
        }));
    }
    // Runs frames until scene 1 is active or `seconds` have passed; records the image's alpha.
    void RunUntilLauncher(double seconds) {
        const double until = player.time() + seconds;
        while (player.time() < until && !launcherAt) {
            player.RunFrame();
            if (auto* shownBy = splash.Get())
                alphas.push_back({player.time(), shownBy->image ? shownBy->image->color.a : -1.0f});
            const auto* scene = Engine::SceneManager::GetActiveScene();
            if (scene && scene->buildIndex() == 1) launcherAt = player.time();
        }
    }
    // The image's alpha in the first frame at or after `time`.
    float AlphaAt(double time) const {
        for (const auto& [at, alpha] : alphas)
            if (at >= time - 1e-9) return alpha;
        return -1;
    }

    Engine::Handle<Splash> splash;
    std::vector<std::shared_ptr<Engine::Texture2D>> logos;
    std::string script = R"({"delayFrames": 2})";
    std::vector<std::string> steps;
    std::vector<Shown> shown;
    std::vector<std::pair<double, float>> alphas;
    std::optional<double> grantedAt;
    std::optional<double> launcherAt;
};

TEST_F(SplashSceneTest, StartsEachStageInOrderAndOpensTheLauncherByIndex) {
    Open(ReleasePlatform::Pelcar, {.logos = std::vector<std::string>{"DistributorLogo", "StudioLogo"},
                                   .fadeInDuration = 0.1f,
                                   .stayDuration = 0.1f,
                                   .fadeOutDuration = 0.1f});
    // The scene's objects: the persistent one first, then the splash with its references.
    ASSERT_NE(Game::instance(), nullptr);
    EXPECT_EQ(Game::instance()->gameObject()->name, "DontDestroy");
    EXPECT_TRUE(splash->fit);
    EXPECT_TRUE(splash->userPrivate);
    EXPECT_TRUE(steps.empty());

    player.RunFrame();  // the splash starts
    // Within its start: analytics, the physics switches, the platform, whose initialisation raised
    // 10010, and the permission granted at once on the maker's channel, before the maker's SDK.
    EXPECT_TRUE(GlobalInfo::IsReadyToUpdate);
    EXPECT_TRUE(Sdk::Analytics::started());
    EXPECT_FALSE(Engine::Physics::autoSimulation());
    EXPECT_FALSE(Engine::Physics::autoSyncTransforms());
    EXPECT_EQ(steps, (std::vector<std::string>{"10010", "10009"}));
    EXPECT_FALSE(QXSdkStandIn::calls().empty()) << "the maker's SDK starts after them";
    // On 10009: the lines, the run-log header, the screen never sleeping, the singleton registry.
    EXPECT_FALSE(NetworkLines::versionUrls.empty());
    EXPECT_NE(Framework::Log::RD::GetLog().value_or("").find("【系统信息】"), std::string::npos);
    EXPECT_EQ(Engine::Screen::sleepTimeout(), Engine::SleepTimeout::NeverSleep);
    EXPECT_TRUE(SingletonManager::resetables().has_value());
    EXPECT_TRUE(splash->image);
    // The crash reports and the usable area wait for the logos.
    EXPECT_FALSE(Sdk::CrashReport::initialized());
    EXPECT_EQ(Framework::DeviceInfo::screenSize.x, 0.0f);

    RunUntilLauncher(5);
    ASSERT_TRUE(launcherAt);
    EXPECT_TRUE(Sdk::CrashReport::initialized());
    EXPECT_TRUE(Sdk::CrashReport::exceptionHandlerEnabled());
    EXPECT_EQ(Framework::DeviceInfo::minPosition, (Engine::Vector2{80, 0}));
    EXPECT_EQ(Framework::DeviceInfo::maxPosition, (Engine::Vector2{2320, 1080}));
    EXPECT_EQ(Framework::DeviceInfo::screenSize, (Engine::Vector2{2240, 1080}));
    EXPECT_NE(Engine::GameObject::FindByName("LauncherStub"), nullptr);
    EXPECT_EQ(Engine::GameObject::FindByName("Splash"), nullptr) << "scene 0 is gone";
    EXPECT_NE(Game::instance(), nullptr) << "the launch controller survives";
    // A later 10009 reaches no splash: scene 1 stays.
    EventCenter::Dispatch(E::OnPermissionGranted);
    player.RunFrame();
    EXPECT_NE(Engine::GameObject::FindByName("LauncherStub"), nullptr);
}

// Logos, channels and durations: which logos show, when each stands at full alpha, and when scene 1
// opens, counted from the granted permission.
struct LogoCase {
    const char* name;
    ReleasePlatform platform;
    std::vector<std::string> logos;
    std::vector<int> positions;  // the logos shown
};

class SplashLogos : public SplashSceneTest, public ::testing::WithParamInterface<LogoCase> {};

TEST_P(SplashLogos, ShowEachWithItsFadesAndStay) {
    const LogoCase& c = GetParam();
    const float in = 0.5f, stay = 1.0f, out = 0.25f;
    const double each = in + stay + out;
    Open(c.platform, {.logos = c.logos, .fadeInDuration = in, .stayDuration = stay, .fadeOutDuration = out});
    RunUntilLauncher(10);
    ASSERT_TRUE(grantedAt && launcherAt);
    ASSERT_EQ(shown.size(), c.positions.size());
    for (std::size_t k = 0; k < shown.size(); ++k) {
        SCOPED_TRACE(k);
        const Shown& logo = shown[k];
        EXPECT_EQ(logo.position, c.positions[k]);
        // Faded in over `in` once the one before it has gone; stays `stay`; fades out over `out`.
        EXPECT_NEAR(logo.time - *grantedAt, k * each + in, 2 * kFrame);
        const float fadingIn = AlphaAt(logo.time - in / 2);
        EXPECT_TRUE(fadingIn > 0.1f && fadingIn < 0.9f) << fadingIn;
        EXPECT_FLOAT_EQ(AlphaAt(logo.time + 2 * kFrame), 1.0f);
        EXPECT_FLOAT_EQ(AlphaAt(logo.time + stay - 2 * kFrame), 1.0f);
        const float fadingOut = AlphaAt(logo.time + stay + out / 2);
        EXPECT_TRUE(fadingOut > 0.1f && fadingOut < 0.9f) << fadingOut;
        // The texture's own proportions, fitted into the logo area.
        Engine::Texture2D* texture = nullptr;
        for (const auto& t : logos)
            if (t->name == logo.texture) texture = t.get();
        ASSERT_NE(texture, nullptr);
        EXPECT_NEAR(logo.size.x / logo.size.y, float(texture->width()) / float(texture->height()), 0.01f);
        EXPECT_TRUE(std::abs(logo.size.x - logo.area.x) < 0.5f || std::abs(logo.size.y - logo.area.y) < 0.5f);
        EXPECT_LE(logo.size.x, logo.area.x + 0.5f);
        EXPECT_LE(logo.size.y, logo.area.y + 0.5f);
    }
    EXPECT_NEAR(*launcherAt - *grantedAt, double(shown.size()) * each, 2 * kFrame);
    EXPECT_NE(Game::instance(), nullptr) << "the launch controller survives, also when scene 1 opens at once";
}

INSTANTIATE_TEST_SUITE_P(
    Splash, SplashLogos,
    ::testing::Values(LogoCase{"DistributorsChannelTwoLogos",
                               ReleasePlatform::Corvel,
                               {"DistributorLogo", "StudioLogo"},
                               {0, 1}},
                      LogoCase{"MakersChannelSkipsTheFirstOfTwo",
                               ReleasePlatform::Pelcar,
                               {"DistributorLogo", "StudioLogo"},
                               {1}},
                      LogoCase{
                          "MakersChannelOneLogoShowsNone", ReleasePlatform::Pelcar, {"DistributorLogo"}, {}},
                      LogoCase{"NoLogos", ReleasePlatform::Corvel, {}, {}},
                      LogoCase{"ANameTheBundleLacksIsLeftOut",
                               ReleasePlatform::Corvel,
                               {"DistributorLogo", "NoSuchLogo", "GameLogo"},
                               {0, 1}}),
    [](const ::testing::TestParamInfo<LogoCase>& info) { return std::string(info.param.name); });

// The distributor's SDK grants the permissions in its own time; one that refuses them quits, one
// that never answers leaves the splash waiting.
struct PermissionCase {
    const char* name;
    const char* answers;
    bool opens;
    bool quits;
};

class SplashPermission : public SplashSceneTest, public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(SplashPermission, WaitsForTheDistributorsAnswer) {
    const PermissionCase& c = GetParam();
    script = std::string(R"({"delayFrames": 5, "answers": )") + c.answers + "}";
    Open(ReleasePlatform::Corvel, {.logos = std::vector<std::string>{}});
    player.RunFrame();
    EXPECT_EQ(steps, std::vector<std::string>{"10010"}) << "asked, not yet granted";
    EXPECT_EQ(VarnSdkCenterStandIn::calls(), std::vector<std::string>{"requestPermissions"});
    RunUntilLauncher(30);
    EXPECT_EQ(launcherAt.has_value(), c.opens);
    EXPECT_EQ(Engine::Application::quitRequested(), c.quits);
    if (!c.opens) {
        EXPECT_NE(Engine::GameObject::FindByName("Splash"), nullptr);
        EXPECT_FALSE(Sdk::CrashReport::initialized());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Splash, SplashPermission,
    ::testing::Values(PermissionCase{"Granted", "{}", true, false},
                      PermissionCase{"Refused", R"({"requestPermissions": {"code": 1}})", false, true},
                      PermissionCase{"NeverAnswered", R"({"requestPermissions": null})", false, false}),
    [](const ::testing::TestParamInfo<PermissionCase>& info) { return std::string(info.param.name); });

}  // namespace
