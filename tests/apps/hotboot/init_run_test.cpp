// A game team's first hour end to end: `hotboot init` writes a project; its build script compiles
// the game code with the system's compilers and assembles the package; `hotboot publish` signs and
// publishes it, `hotboot serve` serves it and `hotboot run` starts it to the entry scene; then a
// second release with a changed file and changed code updates the installation.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "launcher/build_file.hpp"
#include "tests/apps/hotboot/update_build.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using TestSupport::ReadFile;
using TestSupport::RunHotboot;
using TestSupport::RunProcess;
using TestSupport::WriteFile;

// The three helpers work on one temporary directory: game() is the project `init` writes, cdn() is
// where `publish` writes and the server reads, and "data" is what `run` installs into. Each step
// picks up what the earlier ones left on disk, so their order matters. Running the round twice
// over the same directories makes the second one an update and not a fresh install.
class InitRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The server starts on an empty folder, before any project exists, because `init` needs
        // the address it announces.
        fs::create_directories(cdn());
        base = TestSupport::StartServe(server, cdn().string());
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no step runs
        // with an empty base.
        ASSERT_FALSE(base.empty()) << "hotboot serve did not announce its address";
    }

    fs::path cdn() const { return dir.path() / "cdn"; }
    fs::path game() const { return dir.path() / "game"; }

    void Build() {
        // `env` sets HOTBOOT for this one command, so the script uses the binary under test;
        // passing the script to `sh` means it needs no execute bit.
        auto built = RunProcess({"/usr/bin/env", "HOTBOOT=" + TestSupport::HotbootBinary(), "sh",
                                 (game() / "build.sh").string()});
        ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    }
    TestSupport::ProcessResult Publish(std::vector<std::string> extra) {
        // Both releases go out as version 1.0.0 and differ only in what `extra` adds, such as
        // --resv 1 and then --resv 2. The result is returned unchecked so that the test can look
        // at its output.
        std::vector<std::string> args = {"publish",   (game() / "content").string(),
                                         "--build",   (game() / "build.json").string(),
                                         "--out",     cdn().string(),
                                         "--version", "1.0.0",
                                         "--key",     (game() / "keys/code-signing.pem").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunHotboot(args);
    }
    TestSupport::ProcessResult Run() {
        // The data directory is the same on each call, so the second run finds the installation
        // the first one made.
        return RunHotboot({"run", "--build", (game() / "build.json").string(), "--package",
                           (game() / "package").string(), "--data", (dir.path() / "data").string(), "--yes",
                           "--max-seconds", "120"});
    }

    TestSupport::TempDir dir;
    // Members are destroyed in reverse order, so declaring this after `dir` means the server
    // handle goes before the directory it serves.
    std::unique_ptr<TestSupport::BackgroundProcess> server;
    std::string base;
};

TEST_F(InitRun, TheProjectBuildsPublishesRunsToItsEntrySceneAndUpdates) {
    auto init = RunHotboot({"init", game().string(), "--base", base});
    ASSERT_EQ(init.exitCode, 0) << init.err;
    EXPECT_EQ(init.err, "");

    // The signing key stays private and out of what is published; the build carries its public half.
    struct stat key {};
    ASSERT_EQ(::stat((game() / "keys/code-signing.pem").c_str(), &key), 0);
    // The mask drops the file type bits and keeps the permissions: a regular file's 0100600
    // becomes 0600, read and write for the owner alone.
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    // The search goes by the words in a PEM private key's header, so a copied key is found under
    // whatever file name it has.
    for (const auto& entry : fs::recursive_directory_iterator(game() / "content"))
        EXPECT_EQ(ReadFile(entry.path()).find("PRIVATE KEY"), std::string::npos) << entry.path();
    const BuildFile build = BuildFile::Load(game() / "build.json");
    EXPECT_EQ(build.codeSigningKey, ReadFile(game() / "keys/code-signing.pub.pem"));
    EXPECT_EQ(build.warnings, std::vector<std::string>{});
    // The README names the three commands.
    const std::string readme = ReadFile(game() / "README.md");
    // The program name before each command and the port number after `--port` are left out of the
    // match, so the README may write them as it likes.
    for (const char* command :
         {" publish content --build build.json --out cdn ", " serve cdn --port ", " run --build build.json "})
        EXPECT_NE(readme.find(command), std::string::npos) << command;

    Build();
    // With --zip the first installation is expected to come as an archive; the second release
    // leaves it out and is expected to come as single files.
    auto first = Publish({"--resv", "1", "--zip", "1"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.err, "") << "the project as written draws no warning";
    // The published entry has every member the client reads.
    const auto entry = nlohmann::json::parse(ReadFile(cdn() / "versions.json"))["and1.0.0"];
    for (const char* member : {"api",
                               "cdn",
                               "getIntercept",
                               "getWlAll",
                               "checkIpInWl",
                               "resv",
                               "zipVersion",
                               "zipSize",
                               "appver",
                               "appuri",
                               "announcement",
                               "weburl",
                               "guideEnable",
                               "updateEnabled",
                               "codeExchangeEnabled",
                               "notifyUrl",
                               "sdkUrl",
                               "scriptVideoEnabled",
                               "drawAnimSwitch",
                               "localTime",
                               "activeImageId",
                               "runmarquee",
                               "canReport",
                               "checkMaintaince"})
        EXPECT_TRUE(entry.contains(member)) << member;
    // Publish passes no address, so this one must have come through the project that `init --base`
    // wrote.
    EXPECT_EQ(entry["cdn"], nlohmann::json::array({base}));
    auto installed = Run();
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    EXPECT_EQ(UpdateBuild::Lines(installed.out, "progress: archive 100%").size(), 1u) << installed.out;
    // Comparing the whole list also demands that the entry scene reports once: a repeated or
    // additional line fails.
    EXPECT_EQ(UpdateBuild::Lines(installed.out, "Assembly-Main: "),
              std::vector<std::string>{"Assembly-Main: the game is running in its entry scene"})
        << installed.out << installed.err;

    // A second release: a changed file and changed code, fetched file by file.
    WriteFile(game() / "content/base/welcome.txt", "the second release\n");
    std::string code = ReadFile(game() / "code/assembly_main.c");
    // The phrase has no special regex characters, so it matches literally. If the generated source
    // no longer held it, the code would stay as it was and the last check on the output would
    // fail.
    code = std::regex_replace(code, std::regex("the game is running in its entry scene"),
                              "the second release is running");
    WriteFile(game() / "code/assembly_main.c", code);
    // The C source has changed, so it must be compiled again before publishing.
    Build();
    // --previous names the same folder as --out, so the new release is compared with the one
    // already there.
    auto second = Publish({"--resv", "2", "--previous", cdn().string()});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // Two things were edited, welcome.txt and the C code, so 2 of the 4 files belong to release 2,
    // and the run below reports `2/2 files`, not 4. A file added to the generated project would
    // change the 4 here.
    EXPECT_NE(second.out.find("/2/db.bytes: 3 packages, 4 files, 2 under 2\n"), std::string::npos)
        << second.out;
    auto updated = Run();
    ASSERT_EQ(updated.exitCode, 0) << updated.out << updated.err;
    EXPECT_EQ(UpdateBuild::Lines(updated.out, "progress: archive").size(), 0u) << updated.out;
    EXPECT_EQ(UpdateBuild::Lines(updated.out, "progress: files 100%").size(), 1u) << updated.out;
    EXPECT_NE(updated.out.find(" 2/2 files"), std::string::npos) << updated.out;
    EXPECT_EQ(UpdateBuild::Lines(updated.out, "Assembly-Main: "),
              std::vector<std::string>{"Assembly-Main: the second release is running"})
        << updated.out << updated.err;
    // The file published from content/base lands directly under data/res, without the "base"
    // folder.
    EXPECT_EQ(ReadFile(dir.path() / "data/res/welcome.txt"), "the second release\n");
}

// init never writes into what is there, and a write that fails midway leaves nothing behind.
TEST(InitCommand, RefusesWhatItWouldOverwriteAndLeavesNothingHalfWritten) {
    TestSupport::TempDir dir;
    WriteFile(dir / "full/notes.txt", "mine");
    WriteFile(dir / "file", "a file");
    struct Case {
        std::string target;
        std::vector<std::string> extra;
        // This is the whole of stderr, compared for equality, so it includes the path and the
        // final newline.
        std::string says;
    };
    const Case cases[] = {
        {dir / "full",
         {},
         "hotboot init: " + (dir / "full") +
             ": not empty; init writes a new project into an empty or new directory\n"},
        {dir / "file", {}, "hotboot init: " + (dir / "file") + ": not a directory\n"},
        {dir / "new",
         {"--base", "ftp://127.0.0.1"},
         "hotboot init: --base ftp://127.0.0.1: not an http:// or https:// address the client can fetch "
         "from\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"init", c.target};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto result = RunHotboot(args);
        EXPECT_EQ(result.exitCode, 1) << c.target;
        EXPECT_EQ(result.err, c.says);
    }
    EXPECT_EQ(ReadFile(dir / "full/notes.txt"), "mine");
    EXPECT_EQ(ReadFile(dir / "file"), "a file");
    // The refused --base must not leave even an empty target directory.
    EXPECT_FALSE(fs::exists(dir / "new"));

    // The file-size limit stops it at its first larger file: no project and no staging left.
    TestSupport::ProcessOptions limited;
    limited.fileSizeLimit = 600;
    auto cut = RunHotboot({"init", dir / "cut"}, limited);
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_EQ(std::count(cut.err.begin(), cut.err.end(), '\n'), 1) << cut.err;
    std::vector<std::string> left;
    // The listing includes hidden names, so a staging directory beside the target would show up,
    // as would "cut" itself. The order of entries is unspecified, hence the sort.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"file", "full"}));

    // An empty directory is taken.
    fs::create_directories(dir / "empty");
    EXPECT_EQ(RunHotboot({"init", dir / "empty"}).exitCode, 0);
    EXPECT_TRUE(fs::exists(dir / "empty/build.sh"));
}

}  // namespace
