// An Android build run from its package ZIP, whose built-in assets lie under "assets/": the
// launcher, the bundles and the game code are read from inside the package, and the built-in
// files count as present there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/util.hpp"
#include "launcher/update/zip_helper.hpp"
#include "tests/apps/hotboot/update_build.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/launcher_package.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using TestSupport::ReadFile;
using TestSupport::RunProcess;
using TestSupport::WriteFile;
namespace fs = std::filesystem;

// Plays a whole Android-style update against a local server: a small content tree is published
// into a CDN directory, the package directory is zipped as an APK, and `hotboot run` starts from
// that ZIP. The content tree holds one ordinary bundle and one listed in builtin.txt, so the two
// can be told apart afterwards. The server's request log shows what was fetched, and the data
// directory shows what was stored. The server has to exist before the build file and the publish
// step, because both embed its base URL.
TEST(AndroidPackageRun, TheEntrySceneOpensFromThePackageAndBuiltInFilesAreNotFetched) {
    TestSupport::TempDir dir;
    TestSupport::FaultServer server;
    const fs::path package = dir.path() / "package";
    WriteFile(dir.path() / "content" / "base" / "f0.bundle", std::string(5000, 'a'));
    WriteFile(dir.path() / "content" / "extra" / "builtin.bundle", std::string(3000, 'b'));
    WriteFile(dir.path() / "content" / "builtin.txt", "extra/builtin.bundle\n");
    WriteFile(dir.path() / "content" / "entry.json", R"({"api": ["http://127.0.0.1:1/api"], "appver": "1.0.0"})");
    WriteFile(dir.path() / "content" / "runtime_configuration.json", R"({"dbFile": "db.bytes"})");
    std::string build = UpdateBuild::BuildFile(server.baseUrl() + "/versions.json");
    const std::string windows = R"("platform": "Windows")";
    // The build text must contain this exact spelling: if `find` returned npos, `replace` would
    // throw std::out_of_range and the test would fail rather than run with the wrong platform.
    build.replace(build.find(windows), windows.size(), R"("platform": "Android")");
    WriteFile(dir.path() / "build.json", build);
    UpdateBuild::WriteEntrySceneBundle(package / Framework::Util::GetPlatformName(), R"({"objects": [{"name": "Ready"}]})");
    UpdateBuild::CopySignedDemoCode(package);
    TestSupport::CopyLauncherBundle(package);
    const auto published = RunProcess({TestSupport::HotbootBinary(), "publish", (dir.path() / "content").string(), "--out",
                                       (dir.path() / "cdn").string(), "--version", "1.0.0", "--resv", "2", "--zip", "1",
                                       "--base", server.baseUrl(), "--package", package.string()});
    ASSERT_EQ(published.exitCode, 0) << published.err;
    // Each published file is served under its path relative to "cdn", so cdn/2/db.bytes answers
    // "/2/db.bytes".
    for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "cdn"))
        if (entry.is_regular_file())
            server.AddFile("/" + fs::relative(entry.path(), dir.path() / "cdn").generic_string(), ReadFile(entry.path()));

    // The package ZIP, as the docs describe it: the built-in asset directory under "assets/".
    std::vector<ZipHelper::Entry> entries;
    // Zipping comes after publishing, which is handed the same package directory, so the archive
    // holds its final state.
    for (const auto& entry : fs::recursive_directory_iterator(package))
        if (entry.is_regular_file())
            entries.push_back({"assets/" + fs::relative(entry.path(), package).generic_string(), entry.path(), {}});
    ZipHelper zip;
    ASSERT_TRUE(zip.CompressFiles(entries, (dir.path() / "app.apk").string())) << zip.error();

    const auto run = RunProcess({TestSupport::HotbootBinary(), "run", "--build", (dir.path() / "build.json").string(),
                                 "--package", (dir.path() / "app.apk").string(), "--data", (dir.path() / "data").string(),
                                 "--until-entry", "--yes", "--max-seconds", "60"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> fetched;
    for (const auto& request : server.requests())
        if (request.method == "GET") fetched.push_back(request.target);
    // The comparison covers order and repeats, so db.bytes must be requested exactly twice.
    // f0.bundle has no request of its own, as it arrives inside zipFile.zip.
    EXPECT_EQ(fetched, (std::vector<std::string>{"/versions.json", "/zip/1/zipFile.zip", "/2/db.bytes", "/2/db.bytes"}))
        << "the built-in file is read from the package, not fetched";
    // Stored files lose their content subdirectory: base/f0.bundle ends up as res/f0.bundle, so a
    // fetched extra/builtin.bundle would be looked for here.
    EXPECT_FALSE(fs::exists(dir.path() / "data" / "res" / "builtin.bundle"));
    EXPECT_EQ(ReadFile(dir.path() / "data" / "res" / "f0.bundle"), std::string(5000, 'a'));
}

}  // namespace
