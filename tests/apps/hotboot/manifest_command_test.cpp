/*
 * Runs the build, dump and diff subcommands of the manifest command inside the test process and
 * checks exit codes, standard output and error text. Each test starts from a small folder tree in
 * its own temporary directory, builds manifests from it or writes manifest bytes by hand, and
 * passes those files to dump or diff. The command prints to the global streams and keeps its exit
 * code in global state, so a run redirects and resets them before parsing.
 */
#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/hotboot/commands.hpp"
#include "launcher/update/asset_package.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using Framework::Vcs::Packages;

struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs `hotboot manifest ARGS...` in-process, capturing both output streams.
Result Manifest(std::vector<std::string> args) {
    CLI::App app;
    Hotboot::AddManifestCommand(app);
    args.insert(args.begin(), "manifest");
    // CLI11 takes a vector of arguments back to front, so {"manifest", "dump", "db"} has to be
    // passed as {"db", "dump", "manifest"}.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    std::ostringstream out, err;
    auto* oldOut = std::cout.rdbuf(out.rdbuf());
    auto* oldErr = std::cerr.rdbuf(err.rdbuf());
    // The exit code outlives a run, so a command that never reports one shows up as -1 instead of
    // inheriting the 0 or 1 of the run before.
    Hotboot::SetExitCode(-1);
    app.parse(reversed);
    // The global streams get their own buffers back before out and err go away; otherwise they
    // would point at destroyed string buffers.
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    return {Hotboot::ExitCode(), out.str(), err.str()};
}

class ManifestCommand : public ::testing::Test {
protected:
    // Only files directly inside a package folder count: two in base, one in rawdata. The nested
    // file and the one beside the package folders are there to be left out.
    ManifestCommand() {
        TestSupport::WriteFile(dir / "site/rawdata/intro.mp4", "abc");
        TestSupport::WriteFile(dir / "site/base/ui.ab", "");
        TestSupport::WriteFile(dir / "site/base/Game.dll", "code");
        TestSupport::WriteFile(dir / "site/base/nested/ignored.ab", "x");
        TestSupport::WriteFile(dir / "site/top-level-file", "x");
    }
    TestSupport::TempDir dir;
};

TEST_F(ManifestCommand, BuildThenDump) {
    // Build does not create the folder of its output file, so this fails and the error has to name
    // the path.
    auto built = Manifest({"build", dir / "site", "-o", dir / "out/db", "--version-code", "7", "--optional", "*.mp4"});
    ASSERT_EQ(built.exitCode, 1) << "the output folder does not exist yet";
    EXPECT_NE(built.err.find(dir / "out/db"), std::string::npos);

    built = Manifest({"build", dir / "site", "-o", dir / "db", "--version-code", "7", "--optional", "*.mp4"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_EQ(built.out, "wrote " + (dir / "db") + ": 2 packages, 3 files\n");

    auto dumped = Manifest({"dump", dir / "db"});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    // Packages and files are in byte order, so Game.dll precedes ui.ab. Options is 1 by default
    // and 2 for a file that matches --optional, here intro.mp4.
    EXPECT_EQ(dumped.out,
              R"({"pkgs":[)"
              R"({"name":"base","versionCode":7,"assets":[)"
              R"({"name":"Game.dll","versionCode":7,"md5":"c13367945d5d4c91047b3b50234aa7ab","size":4,"options":1},)"
              R"({"name":"ui.ab","versionCode":7,"md5":"d41d8cd98f00b204e9800998ecf8427e","size":0,"options":1}]},)"
              R"({"name":"rawdata","versionCode":7,"assets":[)"
              R"({"name":"intro.mp4","versionCode":7,"md5":"900150983cd24fb0d6963f7d28e17f72","size":3,"options":2}]}]})"
              "\n");

    // Patterns may name the package too.
    ASSERT_EQ(Manifest({"build", dir / "site", "-o", dir / "db2", "--optional", "base/*.dll"}).exitCode, 0);
    auto manifest = Packages::Parser.ParseFrom(TestSupport::ReadFile(dir / "db2"));
    EXPECT_EQ(manifest.pkgs.Find("base")->assets.Find("Game.dll")->options, 2u);
    EXPECT_EQ(manifest.pkgs.Find("base")->assets.Find("ui.ab")->options, 1u);
    EXPECT_EQ(manifest.pkgs.Find("base")->assets.Find("ui.ab")->versionCode, 1u);
}

TEST_F(ManifestCommand, DiffListsWhatAnUpdateFetches) {
    ASSERT_EQ(Manifest({"build", dir / "site", "-o", dir / "old"}).exitCode, 0);
    TestSupport::WriteFile(dir / "site/base/ui.ab", "changed");
    TestSupport::WriteFile(dir / "site/dll/Hotfix.dll", "12345");
    ASSERT_EQ(Manifest({"build", dir / "site", "-o", dir / "new", "--version-code", "2", "--optional", "ui.ab"}).exitCode, 0);

    auto diff = Manifest({"diff", dir / "old", dir / "new"});
    ASSERT_EQ(diff.exitCode, 0) << diff.err;
    // Game.dll and intro.mp4 changed version code but not content, so they are not listed. Max
    // adds both sizes, 7 + 5 = 12; min leaves out the optional ui.ab, giving 5.
    EXPECT_EQ(diff.out, "base ui.ab 2 7\ndll Hotfix.dll 2 5\nmax 12\nmin 5\n");

    auto fresh = Manifest({"diff", dir / "missing", dir / "new"});
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
    // With no old manifest everything is fetched: 4 + 7 + 5 + 3 = 19, and without the 7 optional
    // bytes of ui.ab 12.
    EXPECT_EQ(fresh.out,
              "base Game.dll 2 4\nbase ui.ab 2 7\ndll Hotfix.dll 2 5\nrawdata intro.mp4 2 3\nmax 19\nmin 12\n");
}

TEST_F(ManifestCommand, NamesWithControlCharactersAreEscapedInListingsAndRefusedInBuilds) {
    // A manifest from elsewhere may hold any UTF-8.
    Packages manifest;
    auto& package = manifest.pkgs["pkg\x1b[2J"];
    package.assets.Set("two\nlines", Framework::Vcs::Asset{1, "", 5, 1});
    package.assets.Set(std::string("nul\0after", 9), Framework::Vcs::Asset{1, "", 2, 1});
    TestSupport::WriteFile(dir / "remote",
                           std::string(reinterpret_cast<const char*>(manifest.ToByteArray().data()),
                                       manifest.ToByteArray().size()));
    auto diff = Manifest({"diff", dir / "missing", dir / "remote"});
    ASSERT_EQ(diff.exitCode, 0) << diff.err;
    // Rows follow the order in which the assets were set, and escaping keeps each asset on one
    // row. Neither asset is optional, so max and min are both 5 + 2 = 7.
    EXPECT_EQ(diff.out, "pkg\\x1b[2J two\\nlines 1 5\npkg\\x1b[2J nul\\x00after 1 2\nmax 7\nmin 7\n");
    auto dump = Manifest({"dump", dir / "remote"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_EQ(std::count(dump.out.begin(), dump.out.end(), '\n'), 1) << dump.out;
    EXPECT_NE(dump.out.find(R"("name":"pkg\u001b[2J")"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find(R"("name":"nul\u0000after")"), std::string::npos) << dump.out;

    TestSupport::WriteFile(dir / "site/base/evil\x1b]0;title\x07", "x");
    auto built = Manifest({"build", dir / "site", "-o", dir / "db"});
    EXPECT_EQ(built.exitCode, 1);
    EXPECT_NE(built.err.find("evil\\x1b]0;title\\x07: file name holds a control character"),
              std::string::npos)
        << built.err;
    EXPECT_EQ(std::count(built.err.begin(), built.err.end(), '\x1b'), 0);
}

TEST_F(ManifestCommand, OnlyAMissingLocalManifestCountsAsNone) {
    ASSERT_EQ(Manifest({"build", dir / "site", "-o", dir / "db"}).exitCode, 0);
    // A loop cannot be read, root or not.
    std::filesystem::create_symlink("loop", dir / "loop");
    // The link points at itself, so reading it fails although the path exists. Taking that for an
    // empty local manifest would list every file for download.
    auto diff = Manifest({"diff", dir / "loop", dir / "db"});
    EXPECT_EQ(diff.exitCode, 1);
    EXPECT_TRUE(diff.out.empty()) << diff.out;
    EXPECT_NE(diff.err.find("Too many levels of symbolic links"), std::string::npos) << diff.err;
}

TEST_F(ManifestCommand, DamagedOrMissingInputIsOneErrorLine) {
    TestSupport::WriteFile(dir / "damaged", std::string("\x0a\x05\x0a\x01", 4));
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    // Diff accepts a missing first manifest, so the case with two absent paths fails on the second
    // one.
    const Case cases[] = {
        {{"dump", dir / "damaged"}, dir / "damaged"},
        {{"dump", dir / "absent"}, dir / "absent"},
        {{"diff", dir / "damaged", dir / "damaged"}, dir / "damaged"},
        {{"diff", dir / "absent", dir / "absent"}, dir / "absent"},
        {{"build", dir / "absent", "-o", dir / "x"}, dir / "absent"},
    };
    for (const auto& c : cases) {
        auto result = Manifest(c.args);
        EXPECT_EQ(result.exitCode, 1) << c.args[0];
        EXPECT_TRUE(result.out.empty()) << c.args[0];
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

}  // namespace
