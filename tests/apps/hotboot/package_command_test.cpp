// `hotboot package`: the application package a build runs from, assembled from a build file and
// bundle specs.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "engine/code/aot_metadata.hpp"
#include "framework/core/util.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using TestSupport::ReadFile;
using TestSupport::RunHotboot;
using TestSupport::WriteFile;

// This names both the folder that holds the bundles and the manifest file inside that folder.
const std::string kPlatformFolder = Framework::Util::GetPlatformName();

// Bundle files are named by the MD5 hash of the bundle's name, so the tests compute the expected
// names with the same framework function.
std::string Stored(const std::string& name) {
    return *Framework::Util::GetMd5Hash(name);
}

// Only the asset length varies: 16 where the padding is checked, 0 in the refusals. One refusal
// cuts the dbFile member out by its exact text, so its spelling and spacing here must match that
// pattern.
std::string BuildFile(int assetLength) {
    return R"({"applicationVersion": "1.0.0", "platform": "Pelcar",
               "runtimeConfiguration": {"assetEnv": "Bundles", "dbFile": "db.bytes", "assetLength": )" +
           std::to_string(assetLength) + R"(},
               "lines": {"production": ["http://a/v", "http://a/v", "http://a/v"],
                         "test": ["http://a/v", "http://a/v", "http://a/v"]}})";
}

// The entry scene's bundle, which depends on "ui", which depends on "common".
void WriteSpecs(const fs::path& bundles) {
    // The scene's spec names only "ui", so "common" can get into its manifest entry only by
    // following the dependencies of "ui".
    WriteFile(
        bundles / "loadsencesready.bundle.json",
        R"({"name": "loadsencesready", "scenes": [{"path": "Assets/Scenes/Ready.scene", "file": "ready.json"}],
                  "dependencies": ["ui"]})");
    WriteFile(bundles / "ready.json", R"({"objects": [{"name": "Ready"}]})");
    WriteFile(bundles / "ui.bundle.json",
              R"({"name": "ui", "assets": [{"name": "hello", "type": "text", "file": "hello.txt"}],
                                              "dependencies": ["common"]})");
    WriteFile(bundles / "hello.txt", "hello");
    // A spec with neither assets nor scenes is still a valid bundle; only the entry scene's bundle
    // must hold a scene.
    WriteFile(bundles / "common.bundle.json", R"({"name": "common"})");
}

// The offset has to equal the asset length the package was built with, since the bundle's data
// starts there. The output is parsed only when the command succeeded; otherwise a null value goes
// back, as a function that returns a value cannot use ASSERT_EQ.
Json Listing(const std::string& file, int offset) {
    auto listed = RunHotboot({"bundle", "ls", file, "--offset", std::to_string(offset), "--json"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    return listed.exitCode == 0 ? Json::parse(listed.out) : Json();
}

TEST(PackageCommand, WritesTheBundlesUnderTheirStoredNamesWithTheLauncherBundleAndBothManifests) {
    TestSupport::TempDir dir;
    WriteFile(dir / "build.json", BuildFile(16));
    WriteSpecs(dir.path() / "bundles");
    // A package made before, with a bundle no spec names any more: the new package replaces it whole.
    WriteFile(dir / ("package/" + kPlatformFolder + "/stale"), "old");

    auto result = RunHotboot(
        {"package", "--build", dir / "build.json", "--bundles", dir / "bundles", "--out", dir / "package"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("bundle loadsencesready: " + kPlatformFolder + "/" + Stored("loadsencesready") +
                              " (the entry scene's bundle)\n"),
              std::string::npos)
        << result.out;

    const fs::path folder = dir.path() / "package" / kPlatformFolder;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    // Three of these come from the specs. The launcher bundle has no spec and is added by the
    // command, and the other two are the manifests.
    std::vector<std::string> expected = {Stored("common"), Stored("launcher"), Stored("loadsencesready"),
                                         Stored("ui"),     kPlatformFolder,    "db.bytes"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);

    // Every bundle starts at the build's asset length, under its stored name, dependencies too.
    EXPECT_EQ(ReadFile(folder / Stored("ui")).substr(0, 16), std::string(16, '\0'));
    // The name recorded inside the bundle is the hash as well, not "ui".
    EXPECT_EQ(Listing(folder / Stored("ui"), 16)["name"], Stored("ui"));
    // The platform manifest is itself read as a bundle, at the same offset of 16.
    const Json manifest = Listing(folder / kPlatformFolder, 16);
    // Array equality respects order: the direct dependency "ui" comes first, then "common", which
    // is reached through it.
    EXPECT_EQ(manifest["dependencies"][Stored("loadsencesready")],
              Json::array({Stored("ui"), Stored("common")}));
    // A bundle without dependencies is listed with an empty array, not left out.
    EXPECT_EQ(manifest["dependencies"][Stored("common")], Json::array());
    // The launcher bundle is the one the build makes from data/launcher, at the asset length.
    EXPECT_EQ(ReadFile(folder / Stored("launcher")),
              std::string(16, '\0') + ReadFile(HOTBOOT_LAUNCHER_BUNDLE));
    // The built-in manifest lists nothing yet; the metadata images lie beside the platform folder.
    EXPECT_EQ(fs::file_size(folder / "db.bytes"), 0u);
    // The list comes from the engine, so an assembly added there is checked here without a change.
    for (const auto& assembly : Engine::AotMetadata::Assemblies())
        EXPECT_EQ(ReadFile(dir.path() / "package" / std::string(assembly)),
                  Engine::AotMetadata::Image(assembly));
}

TEST(PackageCommand, BadInputIsOneLineAndWritesNothing) {
    struct Case {
        const char* what;
        // Receives the directory once valid inputs are in it, and spoils one thing.
        std::function<void(const fs::path&)> arrange;
        // A fragment to look for, not the whole message.
        std::string says;
    };
    const Case cases[] = {
        {"no entry scene bundle",
         [](const fs::path& d) { fs::remove(d / "bundles/loadsencesready.bundle.json"); },
         "no spec of the entry scene's bundle \"loadsencesready\""},
        {"an entry scene bundle without a scene",
         [](const fs::path& d) {
             // The spec is still found by name, so this reaches the check for a scene, which the
             // case above does not.
             WriteFile(d / "bundles/loadsencesready.bundle.json", R"({"name": "loadsencesready"})");
         },
         "the entry scene's bundle holds no scene"},
        {"an unknown dependency",
         [](const fs::path& d) {
             WriteFile(d / "bundles/ui.bundle.json", R"({"name": "ui", "dependencies": ["fonts"]})");
         },
         "dependency \"fonts\" is no bundle spec of"},
        {"two specs of one name",
         [](const fs::path& d) { WriteFile(d / "bundles/zz.bundle.json", R"({"name": "common"})"); },
         "bundle \"common\" is also"},
        {"a spec that does not build",
         [](const fs::path& d) {
             WriteFile(d / "bundles/common.bundle.json", R"({"name": "common", "colour": 1})");
         },
         "colour"},
        {"no manifest name",
         [](const fs::path& d) {
             // The pattern takes the trailing comma along, so the rest stays valid JSON and the
             // complaint is about the member, not the syntax.
             WriteFile(d / "build.json",
                       std::regex_replace(BuildFile(0), std::regex("\"dbFile\": \"db.bytes\", "), ""));
         },
         "member \"runtimeConfiguration.dbFile\""},
        {"an output that holds something else",
         [](const fs::path& d) { WriteFile(d / "package/notes.txt", "mine"); },
         "not empty and no application package, so it is left alone"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh directory, so the damage done by one does not reach the next.
        TestSupport::TempDir dir;
        WriteFile(dir / "build.json", BuildFile(0));
        WriteSpecs(dir.path() / "bundles");
        // This has to follow both writes; WriteSpecs would otherwise put back the spec that the
        // first case removes.
        c.arrange(dir.path());
        auto result = RunHotboot({"package", "--build", dir / "build.json", "--bundles", dir / "bundles",
                                  "--out", dir / "package"});
        EXPECT_EQ(result.exitCode, 1) << c.what;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(result.err.rfind("hotboot package: ", 0), 0u) << c.what << ": " << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << c.what << ": " << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        // The platform folder is checked and not "package", because the last case creates
        // "package" itself.
        EXPECT_FALSE(fs::exists(dir.path() / "package" / kPlatformFolder)) << c.what;
        // A name starting with a dot would be a hidden work directory left beside the inputs after
        // the refusal.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            EXPECT_NE(entry.path().filename().string().front(), '.') << c.what << ": " << entry.path();
    }
}

}  // namespace
