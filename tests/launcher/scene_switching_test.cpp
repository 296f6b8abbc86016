/*
 * Exercises the launcher's scene switching and its singleton reset against real bundles in a
 * temporary directory. The fixture writes the bundles and their manifest, points the static asset
 * loader at them, registers three built-in scenes and creates the host object that outlives scene
 * changes. A test then opens a scene through the launcher's SceneManager, advances the player by
 * hand, and reads the result from the active scene's first root, the loader's open bundles and the
 * counts kept by its callbacks. The loader, both scene managers and SingletonManager hold
 * process-wide state, so setup and teardown both have to clear it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/bundle/bundle_writer.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/scene.hpp"
#include "engine/scene_manager.hpp"
#include "framework/asset/asset_loader.hpp"
#include "framework/core/singleton.hpp"
#include "framework/core/util.hpp"
#include "framework/log/rd.hpp"
#include "framework/runtime/runtime.hpp"
#include "launcher/dont_destroy.hpp"
#include "launcher/dont_destroy_object_instance.hpp"
#include "launcher/scene_manager.hpp"
#include "launcher/singleton_manager.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using Loader = Framework::Asset::AssetLoader;

// Describes a bundle in memory; nothing is written until BundleWriter gets the spec. The scene is
// JSON with one root object, so "MapRoot" gives {"objects": [{"name": "MapRoot"}]}. The root name
// is pasted in without escaping and must not contain quotes or backslashes.
Engine::BundleSpec SceneBundle(const std::string& name, const std::string& path, const std::string& root) {
    Engine::BundleSpec spec;
    spec.name = name;
    const std::string scene = R"({"objects": [{"name": ")" + root + R"("}]})";
    spec.scenes.push_back({path, {}, std::vector<std::uint8_t>(scene.begin(), scene.end())});
    return spec;
}

// Built-in scenes 0 to 2, the scene bundles of Ready and map 7 in a bundle-mode loader, and the
// persistent host object, on the manual clock.
class SceneSwitchingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The spec name serves both as the bundle's file name and as its entry in the manifest, so
        // both writes work from this one list. They come before the loader is initialized, which
        // is pointed at this directory further down.
        const std::vector<Engine::BundleSpec> specs = {
            SceneBundle("loadsencesready", "Assets/Scenes/Ready.scene", "ReadyRoot"),
            SceneBundle("map7", "Assets/Maps/Map7.scene", "MapRoot")};
        std::string error;
        for (const auto& spec : specs) ASSERT_TRUE(Engine::BundleWriter::Write(spec, dir.path() / spec.name, 0, &error)) << error;
        ASSERT_TRUE(Engine::BundleWriter::WriteManifest(specs, "manifest", dir.path() / Framework::Util::GetManifestFileName(),
                                                        0, &error))
            << error;
        for (int i = 0; i < 3; ++i)
            Engine::SceneManager::RegisterBuiltInScene(i, "Assets/Scenes/S" + std::to_string(i) + ".unity",
                                                       [i](Engine::Scene& scene) {
                                                           // The index is captured by value because this
                                                           // callback runs long after the loop has ended. The
                                                           // differing names root0 to root2 let ActiveRoot tell
                                                           // which scene was opened.
                                                           Engine::GameObject::CreateIn(scene, "root" + std::to_string(i));
                                                       });
        // The loader is static and may still hold bundles or settings from an earlier test, so it
        // is emptied before the new configuration is filled in and read by Initialize.
        Loader::UnloadAll();
        Loader::assetConfiguration = {};
        Loader::assetConfiguration.assetEnv = Framework::RuntimeConfiguration::AssetEnv::Bundles;
        Loader::assetConfiguration.searchPath = dir.path().string();
        Loader::Initialize();
        Loader::LoadInfo();
        auto* keeper = Engine::GameObject::Create("DontDestroy");
        keeper->AddComponent<DontDestroy>();
        keeper->AddComponent<DontDestroyObjectInstance>();
        Framework::InstallRuntime(player);
        // One frame runs before the test body, and the log is cleared after it, so a test that
        // searches the log sees nothing written during setup.
        player.RunFrame();
        Framework::Log::RD::Clear();
    }
    // Runs before dir and player are destroyed, so the loader lets go of its bundles while their
    // directory member still exists.
    void TearDown() override {
        Loader::UnloadAll();
        Loader::assetConfiguration = {};
        Engine::SceneManager::ClearBuiltInScenes();
        SceneManager::ResetState();
        SingletonManager::ResetState();
    }
    // Gives the name of the first root of the active scene. An empty string stands both for no
    // active scene and for a scene without roots, so a test expecting "" cannot tell these two
    // apart.
    static std::string ActiveRoot() {
        auto* scene = Engine::SceneManager::GetActiveScene();
        if (!scene || scene->GetRootGameObjects().empty()) return "";
        return scene->GetRootGameObjects().front()->name;
    }
    bool IsOpen(const std::string& bundle) const { return Loader::IsOpen(bundle); }

    TestSupport::TempDir dir;
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
};

TEST_F(SceneSwitchingTest, BuiltInScenesOpenAtOnceWithoutTheCallback) {
    int calls = 0;
    // The request counter is static and may already have moved in other tests, so the checks
    // compare with this starting value instead of zero.
    const int before = Engine::Resources::unloadUnusedAssetsRequests();
    SceneManager::Open(2, Engine::Action([&] { ++calls; }), false);
    EXPECT_EQ(ActiveRoot(), "root2");
    EXPECT_EQ(Engine::Resources::unloadUnusedAssetsRequests(), before);
    player.Advance(0.2);
    EXPECT_EQ(Engine::Resources::unloadUnusedAssetsRequests(), before + 1);  // on a later frame
    SceneManager::OpenLauncher();
    EXPECT_EQ(ActiveRoot(), "root1");
    EXPECT_EQ(calls, 0);
    SceneManager::Open(SceneManager::Scene::Max, {}, false);  // above Battle: ignored
    EXPECT_EQ(ActiveRoot(), "root1");
}

TEST_F(SceneSwitchingTest, BundleScenesLoadOnTheHostThenCallBack) {
    // Scenes 3 and 2 have a word after the common prefix, while 17 takes its number there, giving
    // "loadsences17".
    EXPECT_EQ(SceneManager::SceneBundleName(3), "loadsencesready");
    EXPECT_EQ(SceneManager::SceneBundleName(2), "loadsenceshybridlaunch");
    EXPECT_EQ(SceneManager::SceneBundleName(17), "loadsences17");
    int calls = 0;
    SceneManager::OpenReady(Engine::Action([&] {
        ++calls;
        // Checked inside the callback to prove the order: the new scene must already be active
        // when the callback runs, not merely soon afterwards.
        EXPECT_EQ(ActiveRoot(), "ReadyRoot");
    }));
    EXPECT_EQ(calls, 0);  // the load completes on a later frame
    EXPECT_TRUE(player.RunUntil([&] { return calls > 0; }, 10));
    // The host object must survive the replacement of the scene, since the load runs on it.
    EXPECT_EQ(Engine::GameObject::FindByName("DontDestroy") != nullptr, true);
    EXPECT_TRUE(IsOpen("loadsencesready"));
}

TEST_F(SceneSwitchingTest, AMissingSceneBundleIsReportedAndTheCallbackNotCalled) {
    int calls = 0, failures = 0;
    // No bundle was written for scene 4, so this load has to fail. The last argument is the
    // failure callback, which is expected once and in place of the success callback.
    SceneManager::Open(4, Engine::Action([&] { ++calls; }), true, Engine::Action([&] { ++failures; }));
    player.RunFrames(3);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(failures, 1);
    // An empty log becomes "" and fails the search cleanly. The text is matched literally,
    // including its two spaces.
    EXPECT_NE(Framework::Log::RD::GetLog().value_or("").find("场景  加载失败"), std::string::npos);
    EXPECT_EQ(ActiveRoot(), "");  // nothing replaced the scene that was there

    SceneManager::OpenFromLauncher(5, {});  // the launcher cannot go on: it quits with 1
    player.RunFrames(3);
    EXPECT_TRUE(player.quitRequested());
    EXPECT_EQ(player.exitCode(), 1);
}

TEST_F(SceneSwitchingTest, MapScenesAreRememberedAndReleasedWhole) {
    int calls = 0;
    SceneManager::OpenAsyncFromBundle(7, Engine::Action([&] { ++calls; }));
    // The map name is recorded as soon as the load is requested, before any frame has run.
    EXPECT_EQ(SceneManager::lastMap(), "map7");
    EXPECT_TRUE(player.RunUntil([&] { return calls > 0; }, 10));
    EXPECT_EQ(ActiveRoot(), "MapRoot");
    Loader::LoadBundle("map7");  // a second reference
    ASSERT_TRUE(IsOpen("map7"));
    // Two references are held at this point, one from the scene load and one from the call above.
    // Giving back a single one would leave the bundle open, so the check below shows that the
    // whole bundle is released.
    SceneManager::UnloadLastMap();
    EXPECT_FALSE(IsOpen("map7"));
    EXPECT_EQ(SceneManager::lastMap(), std::nullopt);
    SceneManager::UnloadLastMap();  // nothing left: nothing happens
}

struct Counter : Framework::Singleton<Counter>, Framework::IResetable {
    int resets = 0;
    void Reset() override { ++resets; }
};

// The count is static so that it can still be read after the component has been destroyed.
class ComponentSingleton : public Engine::Component, public Framework::IResetable {
public:
    static inline int resets = 0;
    void Reset() override { ++resets; }
};

TEST_F(SceneSwitchingTest, SingletonManagerResetsWhatWasCreatedAfterItAndSkipsWhatIsGone) {
    // Has to come before the singletons are made: the list is filled by newEvent, so it starts
    // empty and knows nothing of earlier instances.
    SingletonManager::Initialize();
    ASSERT_TRUE(SingletonManager::resetables());
    EXPECT_TRUE(SingletonManager::resetables()->empty());
    if (Counter::instance())  // made by an earlier run of this test in the process: hand it over
        Framework::SingletonEvent::newEvent.InvokeUnchecked(*Counter::instance());
    else
        Counter::Instance();  // the creation itself registers it
    ASSERT_EQ(SingletonManager::resetables()->size(), 1u);
    // The singleton and the static count may both carry values from an earlier run in the same
    // process.
    Counter::Instance().resets = 0;
    ComponentSingleton::resets = 0;
    auto* component = Engine::GameObject::Create("c")->AddComponent<ComponentSingleton>();
    // Adding a component does not announce it the way creating a Singleton does, so the event is
    // raised by hand.
    Framework::SingletonEvent::newEvent.InvokeUnchecked(*component);
    SingletonManager::Reset();
    EXPECT_EQ(Counter::Instance().resets, 1);
    EXPECT_EQ(ComponentSingleton::resets, 1);

    Engine::Object::DestroyImmediate(component->gameObject());
    // The destroyed component is still listed, so this pass has to notice that it is gone and go
    // on: Counter rises to 2 while the component's count stays at 1.
    SingletonManager::Reset();
    EXPECT_EQ(Counter::Instance().resets, 2);
    EXPECT_EQ(ComponentSingleton::resets, 1);
    EXPECT_EQ(SingletonManager::resetables()->size(), 2u);  // kept in the list
}

}  // namespace
