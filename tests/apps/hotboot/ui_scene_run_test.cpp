// `hotboot run` builds the UI manager and its window components from the entry scene's data.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/bundle/bundle_writer.hpp"
#include "framework/core/util.hpp"
#include "tests/apps/hotboot/update_build.hpp"
#include "tests/support/launcher_package.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using TestSupport::WriteFile;
namespace fs = std::filesystem;

// Two root canvases that each carry a manager, and a window with the sizing, touch and input-goal
// components.
const char* kScene = R"({"objects": [
    {"name": "UI", "components": [{"type": "RectTransform"}, {"type": "Canvas"},
        {"type": "CanvasScaler", "fields": {"uiScaleMode": 1, "referenceResolution": [1920, 1080]}},
        {"type": "UIManager", "fields": {"fit": 1}}],
     "children": [{"name": "Window", "components": [{"type": "RectTransform"}, {"type": "Canvas"},
        {"type": "GraphicRaycaster"}, {"type": "UIBase"}, {"type": "UISizer"}, {"type": "UIScaler"},
        {"type": "TouchAnywhereToClose"}, {"type": "HoldGoal", "fields": {"duration": 1}},
        {"type": "TapGoal", "fields": {"tapCount": 2}}, {"type": "FrameSequence"}]}]},
    {"name": "Second", "components": [{"type": "CanvasScaler"}, {"type": "UIManager"}]}]})";

// Runs the real binary end to end: a local server offers the version list, a package folder is
// assembled by hand around the scene in kScene, and the checks read only the exit code and stderr
// of the run.
TEST(UISceneRunTest, TheEntrySceneBuildsTheManagerAndReportsASecondOne) {
    TestSupport::TempDir dir;
    fs::create_directories(dir.path() / "cdn" / "l1");
    // Port 0 lets the system pick a free port, so the address is known only once the server has
    // announced it; everything that embeds the base address has to be written after this point.
    TestSupport::BackgroundProcess server(
        {TestSupport::HotbootBinary(), "serve", (dir.path() / "cdn").string(), "--port", "0"});
    const std::string base = TestSupport::ServeBase(server);
    ASSERT_FALSE(base.empty()) << "hotboot serve did not announce its address";
    // Only this list comes from the test's server. The api and cdn entries name port 1 on the
    // loopback address instead, so the run has to reach the entry scene without content from
    // either.
    WriteFile(dir.path() / "cdn" / "l1" / "versions.json",
              R"({"and1.0.0": {"api": ["http://127.0.0.1:1/api"], "cdn": ["http://127.0.0.1:1/res"], "resv": 3,
                               "appver": "1.0.0"}})");
    // The quotes are part of the value, because it is spliced as a JSON string into both line
    // arrays below, three times each.
    const std::string versions = "\"" + base + "/l1/versions.json\"";
    // The PEM key spans several lines, so it goes through dump(), which adds the quotes and
    // escapes the line breaks; pasted in raw it would make the JSON invalid.
    WriteFile(dir.path() / "build.json",
              R"({"applicationVersion": "1.0.0", "platform": "Pelcar", "production": true,
                  "runtimeConfiguration": {"platform": "Windows", "assetEnv": "Bundles", "dbFile": "db.bytes",
                                           "updateMethod": "None"},
                  "lines": {"production": [)" +
                  versions + "," + versions + "," + versions + "], \"test\": [" + versions + "," + versions + "," +
                  versions + "]}, \"codeSigningKey\": " +
                  nlohmann::json(TestSupport::ReadFile(HOTBOOT_DEMO_CODE_DIR "/demo_code_key.pub.pem")).dump() + ", " +
                  UpdateBuild::kInstantSplash + "}");

    const fs::path platform = dir.path() / "package" / Framework::Util::GetPlatformName();
    fs::create_directories(platform);
    TestSupport::CopyLauncherBundle(dir.path() / "package");
    UpdateBuild::CopySignedDemoCode(dir.path() / "package");
    // copy_file throws when the target exists, so no metadata file may share a name with something
    // already copied into the package root.
    for (const auto& entry : fs::directory_iterator(HOTBOOT_METADATA_DIR))
        fs::copy_file(entry.path(), dir.path() / "package" / entry.path().filename());
    Engine::BundleSpec spec;
    // The hashed name serves as both the bundle's file name and its name in the manifest, so the
    // two must stay equal.
    spec.name = *Framework::Util::GetMd5Hash("loadsencesready");
    const std::string scene = kScene;
    spec.scenes.push_back({"Assets/Scenes/Ready.scene", {}, std::vector<std::uint8_t>(scene.begin(), scene.end())});
    std::string error;
    ASSERT_TRUE(Engine::BundleWriter::Write(spec, platform / spec.name, 0, &error)) << error;
    ASSERT_TRUE(Engine::BundleWriter::WriteManifest({spec}, Framework::Util::GetManifestFileName(),
                                                    platform / Framework::Util::GetManifestFileName(), 0, &error))
        << error;

    const auto result = TestSupport::RunProcess(
        {TestSupport::HotbootBinary(), "run", "--build", (dir.path() / "build.json").string(), "--package",
         (dir.path() / "package").string(), "--data", (dir.path() / "data").string(), "--until-entry",
         "--max-seconds", "60"});
    // The second UIManager is reported but does not fail the run, hence success together with the
    // message below.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("UIManager has already initialized!"), std::string::npos) << result.err;
    // Guards the component names in kScene: one the run reports as unknown fails here even if the
    // exit code is 0.
    EXPECT_EQ(result.err.find("unknown component type"), std::string::npos) << result.err;
}

}  // namespace
