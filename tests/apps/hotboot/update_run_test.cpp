// The resource update end to end: `hotboot run` against a CDN written by `hotboot publish` and
// served by `hotboot serve` on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "engine/bundle/bundle_writer.hpp"
#include "framework/core/util.hpp"
#include "launcher/update/asset_package.hpp"
#include "launcher/update/download_utility.hpp"
#include "tests/apps/hotboot/update_build.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/launcher_package.hpp"
#include "tests/support/process.hpp"
#include "tests/support/reference_picture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using TestSupport::ReadFile;
using TestSupport::RunProcess;
using TestSupport::WriteFile;
namespace fs = std::filesystem;

// Each test starts a loopback server over an empty CDN folder, publishes releases into that
// folder, then runs `hotboot run` and checks its output, its exit code and the files it leaves.
// SetUp builds the content, package and build file around the server's address. The tests change
// the content, call Publish and then Run. State passes between runs only through the disk: `data`
// keeps settings and resources from one Run to the next, so a second Run in a test is a second
// start of the same installation.
class UpdateRunTest : public ::testing::Test {
protected:
    // The order matters. The server needs its folder to exist, and the build file needs the
    // address the server announces. WritePackageBundles creates the package folder, which the
    // later copy of the game code needs, because `copy_file` does not make parent directories. A
    // failed assertion here keeps the test body from running.
    void SetUp() override {
        fs::create_directories(cdn());
        base = TestSupport::StartServe(server, cdn().string());
        ASSERT_FALSE(base.empty()) << "hotboot serve did not announce its address";

        // The lengths run from 20000 to 20004 bytes, so a byte count in the output tells which
        // file was fetched; f2 alone is 20002 bytes.
        for (int i = 0; i < 5; ++i) Content("base", "f" + std::to_string(i) + ".bundle", Original(i));
        Content("og", "gallery.bundle", std::string(7000, 'g'));
        WriteFile(dir.path() / "content" / "entry.json", R"({"api": ["http://127.0.0.1:1/api"], "appver": "1.0.0"})");
        WriteFile(dir.path() / "content" / "runtime_configuration.json", R"({"dbFile": "db.bytes"})");
        WriteBuild();
        WritePackageBundles();
        UpdateBuild::CopySignedDemoCode(dir.path() / "package");
        TestSupport::CopyLauncherBundle(dir.path() / "package");
    }

    // Bytes that do not compress, so the archive is about as long as its files.
    static std::string Original(int i) {
        // The index changes both the length and the second argument, so the five files differ and
        // a mixed-up file shows in the comparisons.
        return TestSupport::Noise(20000 + static_cast<std::size_t>(i), static_cast<std::uint32_t>(i));
    }
    fs::path cdn() const { return dir.path() / "cdn"; }
    fs::path res() const { return dir.path() / "data" / "res"; }
    fs::path platformFolder() const { return dir.path() / "package" / Framework::Util::GetPlatformName(); }

    // Overwrites a content file of the same name. The change reaches the CDN only with the next
    // Publish.
    void Content(const std::string& pkg, const std::string& name, const std::string& body) {
        WriteFile(dir.path() / "content" / pkg / name, body);
    }
    // The settings a start leaves when it stopped partway through archive 1 of `size` bytes.
    void RecordArchiveInProgress(std::size_t size) {
        // Goes through the `settings` command on the same data folder that Run uses, so the next
        // start reads these values as its own. A fatal assertion returns from this helper only,
        // which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                 {"zipPartVersion", "1"}, {"zipPartSize", std::to_string(size)}})
            ASSERT_EQ(RunProcess({TestSupport::HotbootBinary(), "settings", "set", key, value, "--type", "string",
                                  "--data", (dir.path() / "data").string()})
                          .exitCode,
                      0);
    }
    void WriteBuild() { WriteFile(dir.path() / "build.json", UpdateBuild::BuildFile(base + "/versions.json")); }
    // The bundle manifest and the entry scene's bundle, built into the package.
    void WritePackageBundles() {
        // Reads the `entryScene` member, so a test that wants another scene sets the member, calls
        // this again to overwrite the bundle, and only then publishes, since Publish is given the
        // package too.
        UpdateBuild::WriteEntrySceneBundle(platformFolder(), entryScene);
    }
    // Publishes the content folder as it stands now, with the version fixed at 1.0.0 and only the
    // resource version moving. A failed publish is recorded but does not stop the test, so the
    // assertions after it still run.
    TestSupport::ProcessResult Publish(int resv, std::vector<std::string> extra) {
        std::vector<std::string> argv = {TestSupport::HotbootBinary(), "publish", (dir.path() / "content").string(),
                                         "--out", cdn().string(), "--version", "1.0.0", "--resv", std::to_string(resv),
                                         "--package", (dir.path() / "package").string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        auto result = RunProcess(argv);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result;
    }
    // Builds the arguments separately from running them, so that one test can start the same
    // command in the background and kill it. `answers` is a comma-separated list, such as
    // "confirm,close" for two questions in turn. When it is empty, `--answer` is left out
    // altogether, which suits runs expected to ask nothing.
    std::vector<std::string> RunArgs(const std::string& answers, const std::string& maxSeconds = "120",
                                     const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> argv = {TestSupport::HotbootBinary(), "run", "--build", (dir.path() / "build.json").string(),
                                         "--package", (dir.path() / "package").string(), "--data",
                                         (dir.path() / "data").string(), "--until-entry", "--max-seconds", maxSeconds};
        if (!answers.empty()) argv.insert(argv.end(), {"--answer", answers});
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }
    // Blocks until the process ends. The exit code is left to the caller, because several tests
    // expect a run to fail.
    TestSupport::ProcessResult Run(const std::string& answers, const TestSupport::ProcessOptions& options = {},
                                   const std::string& maxSeconds = "120", const std::vector<std::string>& extra = {}) {
        return RunProcess(RunArgs(answers, maxSeconds, extra), options);
    }
    // Installs release 2 from its archive through `files`, then publishes release 3 there with
    // f0..f4 changed (1000 bytes of 'a' + i each) and f3 held back for ten minutes.
    void InstallThenPublishFiveChangedFiles(TestSupport::FaultServer& files) {
        // The base is the fault server, so archive and files come from there while versions.json
        // still comes from `hotboot serve`. Each Publish is followed by ServeCdn, because the
        // fault server holds copies and does not see later changes in the folder. The 600-second
        // delay outlasts the 120 seconds a run is given by default, so f3 cannot arrive while the
        // fault stands.
        Publish(2, {"--zip", "1", "--base", files.baseUrl()});
        ServeCdn(files);
        ASSERT_EQ(Run("confirm").exitCode, 0);
        for (int i = 0; i < 5; ++i) Content("base", "f" + std::to_string(i) + ".bundle", std::string(1000, 'a' + i));
        Publish(3, {"--previous", cdn().string(), "--base", files.baseUrl()});
        ServeCdn(files);
        auto held = TestSupport::FaultRule::Of(TestSupport::Fault::SlowFirstByte);
        held.delaySeconds = 600;
        files.SetFault("/3/f3.bundle", held);
    }
    // Serves what the CDN folder holds now from `files`, a server that can hold a file back.
    void ServeCdn(TestSupport::FaultServer& files) const {
        // The path below the CDN folder becomes the request target: `cdn/zip/1/zipFile.zip` is
        // served as `/zip/1/zipFile.zip`. `generic_string` keeps the separators as forward
        // slashes.
        for (const auto& entry : fs::recursive_directory_iterator(cdn()))
            if (entry.is_regular_file())
                files.AddFile("/" + fs::relative(entry.path(), cdn()).generic_string(), ReadFile(entry.path()));
    }
    // Strips the trailing newlines of the command's output so that the value compares equal to a
    // plain string.
    std::string Setting(const std::string& key) {
        auto result = RunProcess({TestSupport::HotbootBinary(), "settings", "get", key, "--data", (dir.path() / "data").string()});
        while (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
        return result.out;
    }
    // Loads the manifest from disk on each call and returns it by value. Pointers from `Find` lead
    // into that value, so keep it in a variable for as long as they are used.
    Framework::Vcs::Packages LocalManifest() const { return DownloadUtility::LoadPackages(res() / "tmp"); }
    std::vector<std::string> Lines(const std::string& text, const std::string& prefix) const {
        return UpdateBuild::Lines(text, prefix);
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    // Declared before `server`, so it is destroyed after it: the server object goes first, then
    // the folder it serves from.
    TestSupport::TempDir dir;
    std::unique_ptr<TestSupport::BackgroundProcess> server;
    std::string base;
    std::string entryScene = R"({"objects": [{"name": "Ready"}]})";
};

TEST_F(UpdateRunTest, AFirstStartInstallsTheArchiveAndTheSecondStartDownloadsNothing) {
    Publish(2, {"--zip", "1", "--base", base});
    const auto first = Run("confirm");
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    // The archive holds little more than 100 KB, which plain rounding to two decimals would show
    // as 0.00; the expected text is 0.01G.
    EXPECT_EQ(Lines(first.out, "question: "),
              (std::vector<std::string>{"question: 确认下载首包资源，约 0.01G，请注意下载环境 [确定]"}));
    EXPECT_TRUE(Has(first.err, "Download zip file from " + base + "/zip/1/zipFile.zip")) << first.err;
    // The range starts at 0 because nothing is on disk yet. Its end is the archive's size, one
    // more than the last byte's offset; HTTP lets a range end past the content and the server then
    // stops at the last byte.
    EXPECT_TRUE(Has(first.err, "Range bytes=0-" + std::to_string(fs::file_size(cdn() / "zip/1/zipFile.zip"))));
    EXPECT_FALSE(Lines(first.out, "progress: archive 100%").empty()) << first.out;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ReadFile(res() / ("f" + std::to_string(i) + ".bundle")), Original(i));
    EXPECT_FALSE(fs::exists(res() / "zipFile.zip")) << "deleted once unpacked";
    EXPECT_TRUE(fs::exists(res() / "zipfile"));
    const auto local = LocalManifest();
    ASSERT_NE(local.pkgs.Find("base"), nullptr);
    EXPECT_EQ(local.pkgs.Find("base")->assets.size(), 5u);
    EXPECT_EQ(local.pkgs.Find("og")->assets.size(), 1u);
    // The keys must be spelt exactly as the launcher stores them. After a completed install the
    // archive's number stays recorded while `downloadZipFinish` reads 0.
    EXPECT_EQ(Setting("AppVersion"), "1.0.0");
    EXPECT_EQ(Setting("DownlodaZipVersion"), "1");
    EXPECT_EQ(Setting("downloadZipFinish"), "0");

    // No answers are passed, so this start has to reach the entry scene without asking anything,
    // on nothing but what the first run left in `data`.
    const auto second = Run("");
    ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_TRUE(Lines(second.out, "question: ").empty()) << second.out;
    EXPECT_FALSE(Has(second.err, "Download zip file")) << second.err;
    EXPECT_TRUE(Lines(second.out, "progress: files").empty()) << second.out << second.err;
}

TEST_F(UpdateRunTest, AnInterruptedArchiveResumesFromTheBytesOnDisk) {
    Publish(2, {"--zip", "1", "--base", base});
    const std::string archive = ReadFile(cdn() / "zip/1/zipFile.zip");
    // A third of the archive counts as already downloaded. With 90 bytes, `kept` would be 30:
    // offsets 0 to 29 are on disk and the resumed range must begin at 30, which is why the
    // expected range starts at `kept` itself.
    const std::size_t kept = archive.size() / 3;
    WriteFile(res() / "zipFile.zip", archive.substr(0, kept));
    // The recorded number and size match the archive just published with `--zip 1`, so the partial
    // file counts as part of that same archive.
    ASSERT_NO_FATAL_FAILURE(RecordArchiveInProgress(archive.size()));
    const auto run = Run("");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(Lines(run.out, "question: ").empty()) << "a partly downloaded archive resumes without asking";
    EXPECT_TRUE(Has(run.err, "Range bytes=" + std::to_string(kept) + "-" + std::to_string(archive.size()))) << run.err;
    // Unpacking f4 correctly needs the old and new parts to join without a gap or an overlap.
    EXPECT_EQ(ReadFile(res() / "f4.bundle"), Original(4));
    EXPECT_FALSE(fs::exists(res() / "zipFile.zip"));
}

TEST_F(UpdateRunTest, AServerThatAnswersARangeWithTheWholeArchiveHasItWrittenFromTheStart) {
    // Python's simple server ignores Range and answers 200 with the whole file.
    TestSupport::BackgroundProcess plain({"/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                                          "--directory", cdn().string()});
    // Port 0 lets the system pick a free port, so the address has to be read from the line the
    // server prints; `-u` turns off Python's buffering so that this line comes through the pipe at
    // once.
    const std::string line = plain.ReadLine();
    const auto at = line.find("(http://");
    ASSERT_NE(at, std::string::npos) << line;
    std::string plainBase = line.substr(at + 1, line.find(')', at) - at - 1);
    while (!plainBase.empty() && plainBase.back() == '/') plainBase.pop_back();

    // Can only be published now, as the release names a base whose port was unknown before. The
    // Python server reads the folder at each request, so it finds the archive although it started
    // first.
    Publish(2, {"--zip", "1", "--base", plainBase});
    const std::string archive = ReadFile(cdn() / "zip/1/zipFile.zip");
    const std::size_t kept = archive.size() / 3;
    // Bytes that are not the archive's: appending the whole answer after them would corrupt it.
    WriteFile(res() / "zipFile.zip", std::string(kept, 'x'));
    ASSERT_NO_FATAL_FAILURE(RecordArchiveInProgress(archive.size()));
    const auto run = Run("");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(Has(run.err, "Download zip file from " + plainBase + "/zip/1/zipFile.zip")) << run.err;
    // The client still asks for the rest only; it is the whole-file answer that makes it start
    // over at the beginning of the file.
    EXPECT_TRUE(Has(run.err, "Range bytes=" + std::to_string(kept) + "-" + std::to_string(archive.size()))) << run.err;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ReadFile(res() / ("f" + std::to_string(i) + ".bundle")), Original(i));
    EXPECT_FALSE(fs::exists(res() / "zipFile.zip"));
}

TEST_F(UpdateRunTest, ThreeChangedFilesAreOfferedWithTheirSizeAndFetched) {
    Publish(2, {"--zip", "1", "--base", base});
    ASSERT_EQ(Run("confirm").exitCode, 0);
    // The three bodies are runs of 'z', 'y' and 'x', so they differ from the originals and from
    // each other. Together they make 300000 bytes, the 0.3MB of the question below.
    for (int i = 0; i < 3; ++i) Content("base", "f" + std::to_string(i) + ".bundle", std::string(100000, 'z' - i));
    Publish(3, {"--previous", cdn().string(), "--base", base});

    const auto run = Run("confirm");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The expected text holds a backslash followed by an "n", not a line break: the question is
    // printed on one line, which `Lines` relies on since it splits at real newlines.
    EXPECT_EQ(Lines(run.out, "question: "),
              (std::vector<std::string>{"question: 检测到更新（0.3MB），是否下载？\\n（建议在wifi环境下下载） [确定]"}));
    EXPECT_FALSE(Has(run.err, "Download zip file")) << run.out << run.err;
    EXPECT_FALSE(Lines(run.out, "progress: files 100%").empty()) << run.out;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadFile(res() / ("f" + std::to_string(i) + ".bundle")), std::string(100000, 'z' - i));
    const auto local = LocalManifest();
    // The local manifest ends up mixed: a changed file carries resource version 3, an unchanged
    // one keeps the 2 it was installed with.
    EXPECT_EQ(local.pkgs.Find("base")->assets.Find("f0.bundle")->versionCode, 3u);
    EXPECT_EQ(local.pkgs.Find("base")->assets.Find("f4.bundle")->versionCode, 2u);
}

TEST_F(UpdateRunTest, AFailingBaseFallsBackAndWhenAllFailTheRetryQuestionComes) {
    // Bases are tried in the order given. The first points at loopback port 1, where the download
    // is expected to fail, so the working base is reached only through the fallback.
    Publish(2, {"--zip", "1", "--base", "http://127.0.0.1:1", "--base", base});
    const auto fallback = Run("confirm");
    ASSERT_EQ(fallback.exitCode, 0) << fallback.out << fallback.err;
    EXPECT_TRUE(Has(fallback.err, "Download zip file from http://127.0.0.1:1/zip/1/zipFile.zip"));
    EXPECT_TRUE(Has(fallback.err, "Download zip file from " + base + "/zip/1/zipFile.zip"));
    EXPECT_EQ(ReadFile(res() / "f0.bundle"), Original(0));

    // Removing the data folder makes the next run a first start again, so it asks for the archive
    // instead of finding the files installed.
    fs::remove_all(dir.path() / "data");
    Publish(3, {"--zip", "2", "--base", "http://127.0.0.1:1"});
    // "confirm" answers the download question and "close" answers the retry question. Closing
    // there ends the run with exit code 2.
    const auto failing = Run("confirm,close");
    EXPECT_EQ(failing.exitCode, 2) << failing.out << failing.err;
    EXPECT_EQ(Lines(failing.out, "question: "),
              (std::vector<std::string>{"question: 确认下载首包资源，约 0.01G，请注意下载环境 [确定]",
                                        "question: 下载失败，请稍后再试 [重试]"}));
    EXPECT_TRUE(Has(failing.err, "Download failed, no more remote urls."));
    EXPECT_FALSE(fs::exists(res() / "zipFile.zip"));
}

TEST_F(UpdateRunTest, FilesAbsentThoughTheManifestsAgreeAreFetchedAgain) {
    Publish(2, {"--zip", "1", "--base", base});
    ASSERT_EQ(Run("confirm").exitCode, 0);
    // Only the file goes; the local manifest still lists f2 at the published version, so comparing
    // manifests alone would find nothing to fetch.
    fs::remove(res() / "f2.bundle");
    const auto run = Run("confirm");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The missing file is 20002 bytes, about 0.02MB, which is shown as 0MB.
    EXPECT_EQ(Lines(run.out, "question: "),
              (std::vector<std::string>{"question: 检测到更新（0MB），是否下载？\\n（建议在wifi环境下下载） [确定]"}));
    // The line that ends the transfer gives its average speed, not the last second's 0.
    const auto done = Lines(run.out, "progress: files 100%");
    ASSERT_EQ(done.size(), 1u) << run.out;
    // The speed must begin with a digit from 1 to 9, so "0 B/s" does not match. The count of 1/1
    // files shows that the four files still on disk were not fetched again.
    EXPECT_TRUE(std::regex_match(done[0], std::regex(R"(progress: files 100% 20002/20002 bytes [1-9][0-9]* B/s 1/1 files)")))
        << done[0];
    EXPECT_EQ(ReadFile(res() / "f2.bundle"), Original(2));
}

TEST_F(UpdateRunTest, AFullDiskCutsTheArchiveAndTheNextStartResumesAfterWhatWasWritten) {
    Publish(2, {"--zip", "1", "--base", base});
    const auto size = fs::file_size(cdn() / "zip/1/zipFile.zip");
    // Guards the test's premise: the archive must be well over the 40000-byte limit below, or
    // nothing would be cut.
    ASSERT_GT(size, 90000u);
    TestSupport::ProcessOptions limited;
    limited.fileSizeLimit = 40000;
    const auto cut = Run("confirm,close", limited);
    EXPECT_EQ(cut.exitCode, 2) << cut.out << cut.err;
    EXPECT_EQ(Lines(cut.out, "question: ").back(), "question: 下载失败，请稍后再试 [重试]");
    ASSERT_EQ(fs::file_size(res() / "zipFile.zip"), 40000u) << "what fitted is kept";

    // Runs without the limit. RecordArchiveInProgress is not needed here, since the interrupted
    // run itself left the settings that let this one resume at offset 40000.
    const auto resumed = Run("");
    ASSERT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
    EXPECT_TRUE(Lines(resumed.out, "question: ").empty()) << resumed.out;
    EXPECT_TRUE(Has(resumed.err, "Range bytes=40000-" + std::to_string(size))) << resumed.err;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadFile(res() / ("f" + std::to_string(i) + ".bundle")), Original(i));
}

TEST_F(UpdateRunTest, AWriteThatFailsPartWayThroughAnUpdateKeepsTheOldFileAndItsRecord) {
    Publish(2, {"--zip", "1", "--base", base});
    ASSERT_EQ(Run("confirm").exitCode, 0);
    Content("base", "f0.bundle", std::string(1000, 'a'));
    Content("base", "f1.bundle", std::string(200000, 'b'));  // beyond the file-size limit below
    Content("base", "f2.bundle", std::string(1000, 'c'));
    Publish(3, {"--previous", cdn().string(), "--base", base});

    TestSupport::ProcessOptions limited;
    // The limit lies between the sizes of the changed files: f0 and f2 at 1000 bytes fit, f1 at
    // 200000 does not. The earlier install ran without a limit.
    limited.fileSizeLimit = 100000;
    const auto cut = Run("confirm,close", limited);
    EXPECT_EQ(cut.exitCode, 2) << cut.out << cut.err;
    EXPECT_EQ(Lines(cut.out, "question: ").back(), "question: 下载失败，请稍后再试 [重试]") << cut.out;
    EXPECT_TRUE(Has(cut.err, "f1.bundle")) << cut.err;
    EXPECT_EQ(ReadFile(res() / "f0.bundle"), std::string(1000, 'a'));
    EXPECT_EQ(ReadFile(res() / "f1.bundle"), Original(1)) << "the old file stays whole";
    const auto local = LocalManifest();
    // Checks that files and records move together: f0 was replaced and is listed at version 3,
    // while f1 kept its old bytes and so must stay at version 2. A record of 3 for f1 would make
    // the next start take the old file for the new one.
    EXPECT_EQ(local.pkgs.Find("base")->assets.Find("f0.bundle")->versionCode, 3);
    EXPECT_EQ(local.pkgs.Find("base")->assets.Find("f1.bundle")->versionCode, 2);
    // A write that fails must not leave its temporary file beside the resources.
    for (const auto& entry : fs::directory_iterator(res()))
        EXPECT_EQ(entry.path().filename().string().find(".~tmp-"), std::string::npos) << entry.path();

    const auto finished = Run("confirm");
    ASSERT_EQ(finished.exitCode, 0) << finished.out << finished.err;
    EXPECT_EQ(ReadFile(res() / "f1.bundle"), std::string(200000, 'b'));
    EXPECT_EQ(ReadFile(res() / "f2.bundle"), std::string(1000, 'c'));
}

// `--screenshots DIR`: a picture at each tenth of the archive's download and unpacking, and one as
// the entry scene's dialog opens, whose Chinese texts match the reference picture.
TEST_F(UpdateRunTest, ScreenshotsShowTheProgressAndTheDialogThatOpens) {
    // The scene has to be set before the bundles are rebuilt, and both must precede Publish, which
    // is given the package.
    entryScene = ReadFile(fs::path(HOTBOOT_SOURCE_DIR) / "tests/data/screens/dialog_scene.json");
    WritePackageBundles();
    Publish(2, {"--zip", "1", "--base", base});
    WriteFile(dir.path() / "small.json", R"({"base": "desktop", "name": "small", "screen": {"width": 320,
        "height": 120, "safeArea": {"x": 0, "y": 0, "width": 320, "height": 120}}})");
    const fs::path shots = dir.path() / "shots" / "first";
    const auto run = Run("confirm", {}, "120", {"--device", (dir.path() / "small.json").string(), "--screenshots", shots.string()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_FALSE(Has(run.err, "screenshot")) << run.err;

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(shots)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified. The frame numbers are zero-padded to six digits, so sorting
    // by name also sorts by frame.
    std::sort(names.begin(), names.end());
    // Any file that does not fit this pattern fails the test. A progress picture may carry only 0,
    // a multiple of ten up to 90, or 100, so 35 would be refused.
    const std::regex pattern(R"(frame-(\d{6})-(open-\w+|close-\w+|logo-\d+|progress-(archive|unpack|files)-(0|[1-9]0|100))\.png)");
    std::vector<std::string> events;
    // -1 means not seen yet; real frame numbers are not negative. If the dialog never opened,
    // `opened` stays -1 and the later comparison fails.
    long long lastProgress = -1, opened = -1;
    for (const auto& name : names) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(name, m, pattern)) << name;
        events.push_back(m[2]);
        const long long frame = std::stoll(m[1]);
        if (m[2].str().starts_with("progress-")) lastProgress = std::max(lastProgress, frame);
        if (m[2] == "open-EntryDialog") opened = frame;
    }
    for (const char* event : {"progress-archive-100", "progress-unpack-100", "open-EntryDialog"})
        EXPECT_EQ(std::count(events.begin(), events.end(), event), 1) << event << " among " << ::testing::PrintToString(names);
    EXPECT_GT(opened, lastProgress) << "the entry scene opens after the update";
    // Rebuilds the file name from the frame number by padding it to six digits: 1234 becomes "00"
    // + "1234". The pattern above admits six digits at most, so the subtraction cannot go below
    // zero.
    const auto dialog = TestSupport::ReadPng(shots / ("frame-" + std::string(6 - std::to_string(opened).size(), '0') +
                                                      std::to_string(opened) + "-open-EntryDialog.png"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(TestSupport::MatchesReference(*dialog,
                                              fs::path(HOTBOOT_SOURCE_DIR) / "tests/data/screens/update_dialog_fixture.png"));

    // A directory that cannot be made is one warning, and the run goes on to its end.
    WriteFile(dir.path() / "in-the-way", "a file");
    // The parent of the requested directory is a regular file, so the directory cannot be created.
    // The data folder is already installed, so no answers are needed.
    const auto blocked = Run("", {}, "120", {"--screenshots", (dir.path() / "in-the-way" / "shots").string()});
    EXPECT_EQ(blocked.exitCode, 0) << blocked.out << blocked.err;
    const auto warnings = Lines(blocked.err, "hotboot run: warning: cannot create the screenshot directory");
    EXPECT_EQ(warnings.size(), 1u) << blocked.err;
    // Counts warnings of whatever kind, so a further one for each picture that could not be saved
    // would fail here.
    EXPECT_EQ(Lines(blocked.err, "hotboot run: warning:").size(), 1u) << blocked.err;
}

// The update dialog of a real run, pictured as it opens to ask for the first-package archive: its
// title, text and labels in Chinese match the reference picture.
TEST_F(UpdateRunTest, TheUpdateDialogsScreenshotMatchesItsReference) {
    Publish(2, {"--zip", "1", "--base", base});
    WriteFile(dir.path() / "half.json", R"({"base": "desktop", "name": "half", "screen": {"width": 960,
        "height": 540, "safeArea": {"x": 0, "y": 0, "width": 960, "height": 540}}})");
    const fs::path shots = dir.path() / "shots";
    const auto run = Run("confirm", {}, "120", {"--device", (dir.path() / "half.json").string(), "--screenshots", shots.string()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<fs::path> opened;
    for (const auto& entry : fs::directory_iterator(shots))
        if (entry.path().filename().string().ends_with("-open-UpdateDialog.png")) opened.push_back(entry.path());
    // The dialog may be pictured more than once in a run; sorting by the padded frame number puts
    // its first opening, the archive question, at the front.
    std::sort(opened.begin(), opened.end());
    ASSERT_FALSE(opened.empty()) << run.out;
    const auto dialog = TestSupport::ReadPng(opened.front());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(TestSupport::MatchesReference(*dialog, fs::path(HOTBOOT_SOURCE_DIR) / "tests/data/screens/update_dialog.png"));
}

// The files are served by a server that can hold one back; the configuration still comes from
// `hotboot serve`. The records of the files stored before the stall are written within a batch's
// time, so a run cut off there keeps them and the next start fetches only the rest.
TEST_F(UpdateRunTest, AnUpdateCutOffWhileAFileStallsKeepsTheRecordsOfTheFilesStoredBeforeIt) {
    TestSupport::FaultServer files;
    ASSERT_NO_FATAL_FAILURE(InstallThenPublishFiveChangedFiles(files));
    // Five seconds is far less than the 600 for which f3 is held, so the time limit ends the run
    // during the stall.
    const auto cut = Run("confirm", {}, "5");
    EXPECT_NE(cut.exitCode, 0) << cut.out << cut.err;
    EXPECT_TRUE(Has(cut.err, "--max-seconds")) << cut.err;
    const auto local = LocalManifest();
    // f0 to f2 were stored before the stall and must be listed at version 3. f3 never arrived and
    // f4 comes after it, so both stay at 2.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(local.pkgs.Find("base")->assets.Find("f" + std::to_string(i) + ".bundle")->versionCode, i < 3 ? 3u : 2u)
            << "f" << i;

    files.ClearFault("/3/f3.bundle");
    files.Release();
    // The server's request list also covers the earlier runs; remembering its length limits the
    // check below to what this start asks for.
    const auto before = files.requests().size();
    const auto finished = Run("confirm");
    ASSERT_EQ(finished.exitCode, 0) << finished.out << finished.err;
    std::vector<std::string> fetched;
    const auto requests = files.requests();
    for (auto at = before; at < requests.size(); ++at)
        if (requests[at].target.starts_with("/3/f")) fetched.push_back(requests[at].target);
    EXPECT_EQ(fetched, (std::vector<std::string>{"/3/f3.bundle", "/3/f4.bundle"}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ReadFile(res() / ("f" + std::to_string(i) + ".bundle")), std::string(1000, 'a' + i));
}

// A run killed (a crash, a power loss) after it replaced a file and before that file's batch was
// listed leaves no record naming the file's old digest: when the release then goes back to the
// old content, the next start fetches the file again instead of keeping the newer bytes.
TEST_F(UpdateRunTest, AnUpdateKilledAfterReplacingAFileFetchesItAgainWhenTheReleaseRollsItBack) {
    TestSupport::FaultServer files;
    ASSERT_NO_FATAL_FAILURE(InstallThenPublishFiveChangedFiles(files));
    // Taken while release 2 is still the installed one. The digest is copied into a string,
    // because the manifest it comes from is a temporary that is gone after this statement.
    const std::string oldDigest = LocalManifest().pkgs.Find("base")->assets.Find("f0.bundle")->md5;

    {
        TestSupport::BackgroundProcess run(RunArgs("confirm"), (dir.path() / "killed.err").string());
        // Killed as soon as f0 is replaced, well before its batch is due.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::error_code ec;
        // The size tells old from new: the original f0 has 20000 bytes, the replacement 1000. If
        // the file cannot be read at that moment, `file_size` sets `ec` and returns the largest
        // value, so polling simply goes on. The deadline ends the loop if the update never gets
        // that far, and the assertion after it then prints the run's error output.
        while (fs::file_size(res() / "f0.bundle", ec) != 1000 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        run.Kill();
    }
    ASSERT_EQ(ReadFile(res() / "f0.bundle"), std::string(1000, 'a')) << ReadFile(dir.path() / "killed.err");
    const auto killed = LocalManifest();
    ASSERT_NE(killed.pkgs.Find("base"), nullptr);
    const auto* record = killed.pkgs.Find("base")->assets.Find("f0.bundle");
    // Either outcome is accepted, no record or one with another digest. The old digest beside the
    // new bytes would match the rolled-back release, and the file would wrongly count as up to
    // date.
    EXPECT_TRUE(!record || record->md5 != oldDigest) << "a replaced file is not listed with its old digest";

    files.ClearFault("/3/f3.bundle");
    files.Release();
    // Release 4 has the original f0 again while f1 to f4 keep their release 3 content, so only f0
    // goes back.
    Content("base", "f0.bundle", Original(0));
    Publish(4, {"--previous", cdn().string(), "--base", files.baseUrl()});
    ServeCdn(files);
    const auto before = files.requests().size();
    const auto finished = Run("confirm");
    ASSERT_EQ(finished.exitCode, 0) << finished.out << finished.err;
    bool fetchedAgain = false;
    const auto requests = files.requests();
    // The target names release 4's folder, so only a fetch of the rolled-back file counts, not one
    // of release 3's f0.
    for (auto at = before; at < requests.size(); ++at) fetchedAgain |= requests[at].target == "/4/f0.bundle";
    EXPECT_TRUE(fetchedAgain);
    EXPECT_TRUE(ReadFile(res() / "f0.bundle") == Original(0)) << "the newer bytes stayed";
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(ReadFile(res() / ("f" + std::to_string(i) + ".bundle")), std::string(1000, 'a' + i));
    // The content is byte for byte the original, so its digest equals the one recorded before the
    // update.
    EXPECT_EQ(LocalManifest().pkgs.Find("base")->assets.Find("f0.bundle")->md5, oldDigest);
}

}  // namespace
