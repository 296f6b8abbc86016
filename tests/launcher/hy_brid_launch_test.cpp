/*
 * Runs the HyBridLaunch component from start to the opening of scene 3 and judges it mainly by its
 * log. The fixture builds two places for files, a search directory and a built-in directory, and
 * each test decides which game-code modules and metadata images lie in which. RunLoader then steps
 * frames until the static lastRun reports the end, while a log listener collects messages in
 * order. The tests compare those messages, the outcome in lastRun and whether the scene's object
 * has appeared. Loader, scene manager, Game and trusted key are process-wide, so setup and
 * teardown have to mirror each other.
 */
#include "launcher/hy_brid_launch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/bundle_writer.hpp"
#include "engine/code/code_runtime.hpp"
#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/platform/application.hpp"
#include "engine/platform/files.hpp"
#include "engine/player.hpp"
#include "engine/scene.hpp"
#include "engine/scene_manager.hpp"
#include "framework/asset/asset_loader.hpp"
#include "framework/core/util.hpp"
#include "framework/runtime/runtime.hpp"
#include "launcher/dont_destroy.hpp"
#include "launcher/dont_destroy_object_instance.hpp"
#include "launcher/game.hpp"
#include "launcher/scene_manager.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Loader = Framework::Asset::AssetLoader;

// One captured log message with its severity; the order of the list is the order of logging.
struct Line {
    Engine::LogType type;
    std::string text;
};

// Scene 2's loader between a search path (data/res) and the built-in assets, with the demo's signed
// game code, the build's metadata images and the scene bundle of scene 3, on the manual clock.
class HyBridLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Debug::SetConsoleEnabled(false);
        // The directory has to exist before the bundle, the manifest and the copied images are
        // written into it.
        fs::create_directories(search);
        Engine::Application::Configure(Engine::ApplicationConfig{.persistentDataPath = data.path().string(),
                                                                 .streamingAssetsPath = builtIn.path().string()});
        auto config = std::make_shared<Framework::RuntimeConfiguration>();
        config->assetEnv = Framework::RuntimeConfiguration::AssetEnv::Bundles;
        auto* keeper = Engine::GameObject::Create("DontDestroy");
        keeper->AddComponent<Game>(ReleasePlatform::None, config);
        keeper->AddComponent<DontDestroy>();
        keeper->AddComponent<DontDestroyObjectInstance>();
        Framework::InstallRuntime(player);
        // The tests put their files into `search`, so setup stops here if Game derives another
        // directory from the persistent data path.
        ASSERT_EQ(Game::assetConfiguration()->searchPath, search.string());

        // The scene bundle holds a single object, ReadyRoot. Its appearance is what ReachedScene3
        // takes as proof that the scene was opened.
        Engine::BundleSpec ready;
        ready.name = "loadsencesready";
        const std::string scene = R"({"objects": [{"name": "ReadyRoot"}]})";
        ready.scenes.push_back({"Assets/Scenes/Ready.scene", {}, std::vector<std::uint8_t>(scene.begin(), scene.end())});
        std::string error;
        ASSERT_TRUE(Engine::BundleWriter::Write(ready, (search / ready.name).string(), 0, &error)) << error;
        // The manifest is written from the same spec as the bundle, and both are on disk before
        // the loader is initialized and loads its info below.
        ASSERT_TRUE(Engine::BundleWriter::WriteManifest({ready}, "manifest",
                                                        (search / Framework::Util::GetManifestFileName()).string(), 0,
                                                        &error))
            << error;
        Loader::assetConfiguration.naming = nullptr;
        Loader::Initialize();
        Loader::LoadInfo();
        player.RunFrame();

        auto key = Engine::Files::ReadAllText(HOTBOOT_DEMO_CODE_DIR "/demo_code_key.pub.pem");
        // The key has to be in place before a module is loaded; without it the modules are
        // refused, as the signature test shows.
        ASSERT_TRUE(key && Engine::CodeRuntime::SetTrustedKey(*key));
        listener = [this](const std::string& message, const std::string&, Engine::LogType type) {
            lines.push_back({type, message});
        };
        // Added last, so that what the setup itself logs does not get into the lines the tests
        // compare.
        Engine::Debug::AddLogListener(listener);
    }
    void TearDown() override {
        // Removed first, because the listener writes into this fixture and the resets below should
        // no longer reach it.
        Engine::Debug::RemoveLogListener(listener);
        Engine::Debug::SetConsoleEnabled(true);
        Engine::CodeRuntime::ClearTrustedKey();
        Loader::UnloadAll();
        Loader::assetConfiguration = {};
        SceneManager::ResetState();
        HyBridLaunch::ResetState();
        Game::ResetState();
        Engine::Application::ResetConfiguration();
    }

    // Overwriting matters for tests that loop: a fresh copy replaces the image that the previous
    // pass altered.
    static void CopyCode(const std::string& name, const fs::path& to) {
        fs::copy_file(fs::path(HOTBOOT_DEMO_CODE_DIR) / name, to / name, fs::copy_options::overwrite_existing);
    }
    static void CopyMetadata(const fs::path& to) {
        for (const auto& entry : fs::directory_iterator(HOTBOOT_METADATA_DIR))
            fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
    // Starts the loader and runs frames until it has asked for scene 3; answers the frames it took.
    int RunLoader() {
        // If `finished` were still set from an earlier run, the loop below would end without a
        // single frame. Tests that start the loader more than once call HyBridLaunch::ResetState
        // before each pass.
        Engine::GameObject::Create("HyBridLaunch")->AddComponent<HyBridLaunch>();
        int frames = 0;
        // The limit of 200 frames keeps a loader that never finishes from hanging the test.
        while (!HyBridLaunch::lastRun().finished && frames < 200) {
            player.RunFrame();
            ++frames;
        }
        return frames;
    }
    bool ReachedScene3() {
        // The result of the wait is ignored on purpose of the second lookup: the answer needs both
        // the object and the HotfixDllInit flag, and the flag is not part of the wait.
        player.RunUntil([] { return Engine::GameObject::FindByName("ReadyRoot") != nullptr; }, 10);
        return Engine::GameObject::FindByName("ReadyRoot") != nullptr && Game::HotfixDllInit;
    }
    std::vector<std::string> Texts(Engine::LogType type) const {
        std::vector<std::string> out;
        for (const auto& line : lines)
            if (line.type == type) out.push_back(line.text);
        return out;
    }
    // Compares the whole message, whatever its severity.
    bool Has(const std::string& text) const {
        return std::any_of(lines.begin(), lines.end(), [&](const Line& l) { return l.text == text; });
    }
    // Matches a part of the message, but only in lines logged as errors.
    bool HasError(const std::string& part) const {
        return std::any_of(lines.begin(), lines.end(), [&](const Line& l) {
            return l.type == Engine::LogType::Error && l.text.find(part) != std::string::npos;
        });
    }

    // Declared before `search`, which is computed from its path; members are initialized in the
    // order of declaration.
    TestSupport::TempDir data, builtIn;
    fs::path search = data.path() / "res";
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    Engine::Debug::LogListener listener;
    std::vector<Line> lines;
};

TEST_F(HyBridLaunchTest, ReadsFromTheSearchPathOrTheBuiltInAssetsLoadsEverythingAndOpensScene3) {
    // The first module is usable only among the built-in assets and the second only in the search
    // path, so one run covers both the fallback and the direct read.
    CopyCode("PelcarRenderer.dll", builtIn.path());
    CopyCode("Assembly-Main.dll", search);
    TestSupport::WriteFile(search / "PelcarRenderer.dll", "");  // empty counts as missing
    CopyMetadata(builtIn.path());
    const int frames = RunLoader();
    const std::size_t metadata = HyBridLaunch::AotMetaAssemblyFiles().size();
    // Every image read costs a frame, and one more passes before scene 3.
    EXPECT_GE(frames, static_cast<int>(2 + metadata + 1));

    const std::string pelcarSearch = (search / "PelcarRenderer.dll").string();
    const std::string pelcarBuiltIn = (builtIn.path() / "PelcarRenderer.dll").string();
    // The first module logs two paths because its empty copy in the search path sends the loader
    // on to the built-in one. The second is found at once and logs only the search path. Both
    // images are read before either module is loaded, and the metadata follows the game code.
    const std::vector<std::string> expected = {
        "[HyBridLaunch::LoadDllresPath] " + pelcarSearch,
        "[HyBridLaunch::LoadDllStreamingPath] " + pelcarBuiltIn,
        "[HyBridLaunch::LoadDll] PelcarRenderer.dll finished!",
        "[HyBridLaunch::LoadDllresPath] " + (search / "Assembly-Main.dll").string(),
        "[HyBridLaunch::LoadDll] Assembly-Main.dll finished!",
        "[HyBridLaunch::LoadGameDll] load PelcarRenderer.dll!",
        "[HyBridLaunch::LoadGameDll] load Assembly-Main.dll!",
        "[HyBridLaunch::LoadGameDll] load finish",
        "LoadAotDll",
        "[HyBridLaunch::LoadMetadataForAotAssembly] Count:" + std::to_string(metadata),
        "[HyBridLaunch::LoadMetadataForAotAssembly] finished!",
    };
    // Keeps the logged order and drops messages outside the list. Comparing the whole sequences
    // therefore catches a wrong order, a missing line and a repeated one, which single lookups
    // would not.
    std::vector<std::string> seen;
    for (const auto& line : lines)
        if (std::find(expected.begin(), expected.end(), line.text) != expected.end()) seen.push_back(line.text);
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(Has("[HyBridLaunch::LoadMetadataForAotAssembly] load Framework.dll"));
    EXPECT_TRUE(Has("[HyBridLaunch::LoadMetadataForAotAssembly] load HyBridLaunch.dll"));
    EXPECT_EQ(Texts(Engine::LogType::Error), std::vector<std::string>{});
    EXPECT_TRUE(HyBridLaunch::lastRun().gameCodeLoaded);
    EXPECT_TRUE(HyBridLaunch::lastRun().failed.empty());
    EXPECT_TRUE(ReachedScene3());
}

// Either module missing stops the loading before any module loads: the first of the list too, as
// a game that ships only "Assembly-Main.dll" finds. One error line says which and why.
TEST_F(HyBridLaunchTest, AnImageInNeitherPlaceDropsTheWholeStoreAndScene3StillOpens) {
    for (const auto& [present, missing] : {std::pair{"PelcarRenderer.dll", "Assembly-Main.dll"},
                                           std::pair{"Assembly-Main.dll", "PelcarRenderer.dll"}}) {
        SCOPED_TRACE(missing);
        // Without this the lookups below could be satisfied by lines of the previous pass.
        lines.clear();
        HyBridLaunch::ResetState();
        // The second pass needs this, since the module now missing was copied in by the first. In
        // the first pass there is no such file yet, and fs::remove then just returns false.
        fs::remove(search / missing);
        CopyCode(present, search);
        CopyMetadata(search);
        RunLoader();
        const std::string name = missing;
        EXPECT_TRUE(Has("[HyBridLaunch::LoadresDll] dllPath:" + (search / name).string() + "  is not exist!"));
        EXPECT_TRUE(HasError("[HyBridLaunch::LoadDll] dllNames:" + name));
        EXPECT_TRUE(HasError(name + " is missing: neither " + (search / name).string() + " nor file://" +
                             (builtIn.path() / name).string() +
                             " holds it, so no game-code module is loaded (each of PelcarRenderer.dll, "
                             "Assembly-Main.dll is needed)"));
        EXPECT_TRUE(Has("[HyBridLaunch::LoadGameDll] dict is null!"));
        // The other module was found and could be read, yet it must not be loaded alone.
        EXPECT_FALSE(Has("[HyBridLaunch::LoadGameDll] load PelcarRenderer.dll!"));
        EXPECT_FALSE(Has("[HyBridLaunch::LoadGameDll] load finish"));
        EXPECT_FALSE(HyBridLaunch::lastRun().gameCodeLoaded);
        // Only the absent module is listed, not the one that was held back because of it.
        EXPECT_EQ(HyBridLaunch::lastRun().failed, std::vector<std::string>{name});
        EXPECT_TRUE(ReachedScene3());
    }
}

TEST_F(HyBridLaunchTest, AModuleWithoutAValidSignatureIsRefusedAndNamedAndTheNextOneTried) {
    // With the key kept, only the altered first module is refused. Without a key both are. The
    // keyless case has to stay last, because the key is not set again inside the loop.
    const struct {
        const char* what;
        bool keepKey;
    } cases[] = {{"tampered", true}, {"no key", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        HyBridLaunch::ResetState();
        // Restores the image that the previous pass altered, so in the keyless case both modules
        // are intact and the missing key alone causes the refusal.
        CopyCode("PelcarRenderer.dll", search);
        CopyCode("Assembly-Main.dll", search);
        CopyMetadata(search);
        auto image = *Engine::Files::ReadAllBytes((search / "PelcarRenderer.dll").string());
        // Flips the lowest bit of the middle byte, for example 0x40 to 0x41. XOR with 1 changes
        // the byte whatever its value, and the size of the image stays the same.
        image[image.size() / 2] ^= 0x01;
        ASSERT_TRUE(Engine::Files::WriteAllBytes((search / "PelcarRenderer.dll").string(), image));
        if (!c.keepKey) Engine::CodeRuntime::ClearTrustedKey();
        RunLoader();
        EXPECT_TRUE(Has("[HyBridLaunch::LoadGameDll] load PelcarRenderer.dll failed"));
        EXPECT_TRUE(HasError("PelcarRenderer.dll"));
        EXPECT_TRUE(Has("[HyBridLaunch::LoadGameDll] load Assembly-Main.dll!"));
        // Expected to be true only in the keyless case: with the key kept, the intact second
        // module loads although the first was refused.
        EXPECT_EQ(Has("[HyBridLaunch::LoadGameDll] load Assembly-Main.dll failed"), !c.keepKey);
        EXPECT_TRUE(Has("[HyBridLaunch::LoadGameDll] load finish"));
        // One refused module is enough for this to be false, even when the other one loaded and
        // the finish line was logged.
        EXPECT_FALSE(HyBridLaunch::lastRun().gameCodeLoaded);
        EXPECT_TRUE(ReachedScene3());
        // Removes the traces of this pass. Otherwise the next ReachedScene3 would find the old
        // object and the old flag and succeed without the scene being opened again.
        Engine::Object::DestroyImmediate(Engine::GameObject::FindByName("ReadyRoot"));
        Game::HotfixDllInit = false;
    }
}

TEST_F(HyBridLaunchTest, AMetadataImageThatIsNotSoundIsNamedWithItsErrorCode) {
    CopyCode("PelcarRenderer.dll", search);
    CopyCode("Assembly-Main.dll", search);
    // Sound copies of the images lie among the built-in assets, while the two bad ones go into the
    // search path, which is read first.
    CopyMetadata(builtIn.path());
    // Has the expected header but names another build, which gives BuildMismatch; the next file
    // lacks the header altogether and gives BadImageFormat.
    TestSupport::WriteFile(search / "Sdk.dll", "HBMETA 1\nassembly Sdk.dll\nbuild 0.0.0-other\n");
    TestSupport::WriteFile(search / "Effects.dll", "not metadata");
    RunLoader();
    // Exactly two errors, so the sound built-in copies do not stand in for images that were read
    // but rejected. The order is the loader's own, not the order in which the files were written
    // above.
    EXPECT_EQ(Texts(Engine::LogType::Error),
              (std::vector<std::string>{"[HyBridLaunch::LoadMetadataForAotAssembly] load Effects.dll ret:BadImageFormat",
                                        "[HyBridLaunch::LoadMetadataForAotAssembly] load Sdk.dll ret:BuildMismatch"}));
    EXPECT_TRUE(Has("[HyBridLaunch::LoadMetadataForAotAssembly] finished!"));
    // Rejected metadata does not count against the game code, which is reported separately.
    EXPECT_TRUE(HyBridLaunch::lastRun().gameCodeLoaded);
    EXPECT_TRUE(ReachedScene3());
}

}  // namespace
