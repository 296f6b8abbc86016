#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/bundle/bundle_writer.hpp"
#include "engine/code/code_runtime.hpp"
#include "engine/platform/files.hpp"
#include "framework/core/util.hpp"
#include "tests/support/launcher_package.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace UpdateBuild {

// A production build file whose three lines all read `versionsUrl`, with the file update on, an
// installed archive counting while the application version starts with "1.0", the key of the
// demo's signed game code, and splash logos that take no time (the runs test the later stages).
// The splash section of a run that does not look at the logos.
inline constexpr const char* kInstantSplash = R"("splash": {"fadeInDuration": 0, "stayDuration": 0, "fadeOutDuration": 0})";

inline std::string BuildFile(const std::string& versionsUrl) {
    const std::string line = "\"" + versionsUrl + "\"";
    const std::string key = nlohmann::json(TestSupport::ReadFile(HOTBOOT_DEMO_CODE_DIR "/demo_code_key.pub.pem")).dump();
    return R"({"applicationVersion": "1.0.0", "platform": "Pelcar", "production": true,
               "runtimeConfiguration": {"platform": "Windows", "assetEnv": "Bundles", "updateMethod": "Http",
                 "dbFile": "db.bytes", "strings": [{"key": "zipAppVersionPrefix", "val": "1.0"}]},
               "lines": {"production": [)" +
           line + "," + line + "," + line + R"(], "test": [)" + line + "," + line + "," + line + "]}, " +
           "\"codeSigningKey\": " + key + ", " + kInstantSplash + "}";
}

// The demo's signed game code into a package, so that a run reaches the entry scene with it.
inline void CopySignedDemoCode(const std::filesystem::path& package) {
    for (const char* name : {"PelcarRenderer.dll", "Assembly-Main.dll"})
        std::filesystem::copy_file(std::filesystem::path(HOTBOOT_DEMO_CODE_DIR) / name, package / name);
}

// The bundle manifest and the entry scene's bundle (the scene described by `sceneJson`), built into
// the platform folder of a package.
inline void WriteEntrySceneBundle(const std::filesystem::path& platformFolder, const std::string& sceneJson) {
    std::filesystem::create_directories(platformFolder);
    Engine::BundleSpec spec;
    spec.name = *Framework::Util::GetMd5Hash("loadsencesready");
    spec.scenes.push_back(
        {"Assets/Scenes/Ready.scene", {}, std::vector<std::uint8_t>(sceneJson.begin(), sceneJson.end())});
    std::string error;
    ASSERT_TRUE(Engine::BundleWriter::Write(spec, platformFolder / spec.name, 0, &error)) << error;
    ASSERT_TRUE(Engine::BundleWriter::WriteManifest({spec}, Framework::Util::GetManifestFileName(),
                                                    platformFolder / Framework::Util::GetManifestFileName(), 0, &error))
        << error;
}

// A game-code module built by the tests, signed with the demo's game-code key, as a package's file.
inline void WriteSignedModule(const std::filesystem::path& object, const std::filesystem::path& out) {
    const auto image = Engine::Files::ReadAllBytes(object.string());
    ASSERT_TRUE(image) << object;
    std::string error;
    const auto signedImage =
        Engine::CodeRuntime::Sign(*image, TestSupport::ReadFile(HOTBOOT_DEMO_CODE_DIR "/demo_code_key.pem"), &error);
    ASSERT_TRUE(signedImage) << error;
    TestSupport::WriteFile(out, std::string(signedImage->begin(), signedImage->end()));
}

// In `dir`: the content a release is published from ("content", with the remote configuration's
// entry and the runtime configuration) and a client that reads `base`/versions.json ("build.json"
// and a "package" with the entry scene's bundle, the demo's signed game code and the launcher
// bundle).
inline void WriteClient(const std::filesystem::path& dir, const std::string& base) {
    TestSupport::WriteFile(dir / "content" / "entry.json", R"({"api": ["http://127.0.0.1:1/api"], "appver": "1.0.0"})");
    TestSupport::WriteFile(dir / "content" / "runtime_configuration.json", R"({"dbFile": "db.bytes"})");
    TestSupport::WriteFile(dir / "build.json", BuildFile(base + "/versions.json"));
    WriteEntrySceneBundle(dir / "package" / Framework::Util::GetPlatformName(), R"({"objects": [{"name": "Ready"}]})");
    CopySignedDemoCode(dir / "package");
    TestSupport::CopyLauncherBundle(dir / "package");
}

// `hotboot publish` of `dir`/content as version 1.0.0, resource version `resv`, into `cdn`, with the
// package `dir`/package and the options in `extra`.
inline TestSupport::ProcessResult Publish(const std::filesystem::path& dir, const std::filesystem::path& cdn, int resv,
                                          const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {TestSupport::HotbootBinary(), "publish", (dir / "content").string(),
                                     "--out", cdn.string(), "--version", "1.0.0", "--resv", std::to_string(resv),
                                     "--package", (dir / "package").string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return TestSupport::RunProcess(argv);
}

// The run's clock becomes the manual one while this lives: waits of seconds pass in frames.
struct ManualClock {
    ManualClock() { ::setenv("HOTBOOT_CLOCK", "manual", 1); }
    ~ManualClock() { ::unsetenv("HOTBOOT_CLOCK"); }
};

// The lines of `text` that begin with `prefix`, in order.
inline std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.starts_with(prefix)) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

}  // namespace UpdateBuild
