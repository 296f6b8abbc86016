// A second pass through the update scene in one process: `hotboot run` reaches the entry scene, a
// new release is published, and the game code sends the game back to the update scene. A changed
// game-code image then cannot take effect in this process, so the client asks for a restart. The
// CDN is written by `hotboot publish` and served from memory by the test's server, which records
// every request.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/platform/md5_digest.hpp"
#include "framework/text/strings.hpp"
#include "framework/core/util.hpp"
#include "launcher/update/asset_package.hpp"
#include "launcher/update/download_utility.hpp"
#include "tests/apps/hotboot/update_build.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/launcher_package.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using TestSupport::ReadFile;
using TestSupport::RunProcess;
using TestSupport::WriteFile;
using UpdateBuild::Lines;
namespace fs = std::filesystem;

const std::string kArchiveQuestion = "question: 确认下载首包资源，约 0.01G，请注意下载环境 [确定]";
const std::string kRestartQuestion = "question: 检测到新模块加载，需要重启游戏 [确定]";

// The update question for `bytes`; the size of a built module differs between build types.
std::string UpdateQuestion(std::uintmax_t bytes) {
    return "question: 检测到更新（" + Framework::Strings::Format("{0:0.#}", static_cast<double>(bytes) / 1048576) +
           "MB），是否下载？\\n（建议在wifi环境下下载） [确定]";
}

class UpdateAgainRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        base = server.baseUrl();
        for (int i = 0; i < 3; ++i) Content("base", "f" + std::to_string(i) + ".bundle", std::string(3000 + i, 'a' + i));
        fs::create_directories(dir.path() / "content" / "dll");
        fs::copy_file(HOTBOOT_UPDATE_AGAIN_MODULE_1, mainModule());
        WriteFile(dir.path() / "content" / "entry.json", R"({"api": ["http://127.0.0.1:1/api"], "appver": "1.0.0"})");
        WriteFile(dir.path() / "content" / "runtime_configuration.json", R"({"dbFile": "db.bytes"})");
        WriteFile(dir.path() / "build.json", UpdateBuild::BuildFile(base + "/versions.json"));
        // The first module stays built in; the main module, whose component the entry scene
        // holds, comes from the CDN.
        fs::create_directories(dir.path() / "package");
        fs::copy_file(fs::path(HOTBOOT_DEMO_CODE_DIR) / "PelcarRenderer.dll", dir.path() / "package" / "PelcarRenderer.dll");
        UpdateBuild::WriteEntrySceneBundle(dir.path() / "package" / Framework::Util::GetPlatformName(),
                                           R"({"objects": [{"name": "Ready", "components": [{"type": "UpdateAgain"}]}]})");
        TestSupport::CopyLauncherBundle(dir.path() / "package");
    }

    fs::path cdn() const { return dir.path() / "cdn"; }
    fs::path data() const { return dir.path() / "data"; }
    fs::path res() const { return data() / "res"; }
    fs::path mainModule() const { return dir.path() / "content" / "dll" / "Assembly-Main.dll"; }
    void Content(const std::string& pkg, const std::string& name, const std::string& body) {
        WriteFile(dir.path() / "content" / pkg / name, body);
    }

    // Publishes a release signed with the test key and puts the CDN tree on the server,
    // "versions.json" last as a CDN publishes it.
    void Publish(int resv, std::vector<std::string> extra) {
        std::vector<std::string> argv = {TestSupport::HotbootBinary(), "publish", (dir.path() / "content").string(),
                                         "--out", cdn().string(), "--version", "1.0.0", "--resv", std::to_string(resv),
                                         "--key", HOTBOOT_DEMO_CODE_DIR "/demo_code_key.pem", "--base", base,
                                         "--package", (dir.path() / "package").string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        const auto result = RunProcess(argv);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        for (const auto& entry : fs::recursive_directory_iterator(cdn()))
            if (entry.is_regular_file() && entry.path().filename() != "versions.json")
                server.AddFile("/" + fs::relative(entry.path(), cdn()).generic_string(), ReadFile(entry.path()));
        server.AddFile("/versions.json", ReadFile(cdn() / "versions.json"));
    }

    // `hotboot run` in the background, until the game code has run in the entry scene.
    void StartRun(const std::string& answers) {
        run = std::make_unique<TestSupport::BackgroundProcess>(
            std::vector<std::string>{TestSupport::HotbootBinary(), "run", "--build", (dir.path() / "build.json").string(),
                                     "--package", (dir.path() / "package").string(), "--data", data().string(),
                                     "--answer", answers, "--max-seconds", "120"},
            (dir.path() / "run.err").string());
        for (std::string line = run->ReadLine(60); !line.empty(); line = run->ReadLine(60)) {
            out += line + "\n";
            if (line == "UpdateAgain 1: entry scene") return;
        }
        run->Wait(10);
        FAIL() << "the entry scene did not start\n" << out << ReadFile(dir.path() / "run.err");
    }
    // Asks the running game code to go back to the update scene; the exit code of the run.
    int UpdateAgain() {
        WriteFile(data() / "update-again", "");
        const int status = run->Wait(120);
        for (std::string line = run->ReadLine(1); !line.empty(); line = run->ReadLine(1)) out += line + "\n";
        return status;
    }

    // The paths of the GET requests since request number `from`.
    std::vector<std::string> Fetched(std::size_t from) const {
        std::vector<std::string> paths;
        const auto requests = server.requests();
        for (std::size_t i = from; i < requests.size(); ++i)
            if (requests[i].method == "GET") paths.push_back(requests[i].target);
        return paths;
    }
    std::string Setting(const std::string& key) {
        auto result = RunProcess({TestSupport::HotbootBinary(), "settings", "get", key, "--data", data().string()});
        while (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
        return result.out;
    }
    const Framework::Vcs::Asset* Recorded(const std::string& pkg, const std::string& name) {
        local = DownloadUtility::LoadPackages(res() / "tmp");
        const auto* package = local.pkgs.Find(pkg);
        return package ? package->assets.Find(name) : nullptr;
    }

    TestSupport::TempDir dir;
    TestSupport::FaultServer server;
    std::string base;
    std::unique_ptr<TestSupport::BackgroundProcess> run;
    std::string out;
    Framework::Vcs::Packages local;
};

struct RestartAnswer {
    const char* answer;
    int exitCode;
};
void PrintTo(const RestartAnswer& answer, std::ostream* out) { *out << answer.answer; }

class RestartQuestionTest : public UpdateAgainRunTest, public ::testing::WithParamInterface<RestartAnswer> {};

TEST_P(RestartQuestionTest, ACodeImageChangedAfterTheGameCodeRanIsFetchedAndTheAnswerQuits) {
    ASSERT_NO_FATAL_FAILURE(Publish(2, {"--zip", "1"}));
    ASSERT_NO_FATAL_FAILURE(StartRun(std::string("confirm,confirm,") + GetParam().answer));
    // The archive, then the server manifest twice (the check runs once more after the unpacking) and
    // the code package, which the archive does not hold.
    EXPECT_EQ(Fetched(0), (std::vector<std::string>{"/versions.json", "/zip/1/zipFile.zip", "/2/db.bytes",
                                                    "/2/db.bytes", "/2/Assembly-Main.dll"}));

    fs::copy_file(HOTBOOT_UPDATE_AGAIN_MODULE_2, mainModule(), fs::copy_options::overwrite_existing);
    ASSERT_NO_FATAL_FAILURE(Publish(3, {"--previous", cdn().string()}));
    const std::size_t before = server.requests().size();
    const int status = UpdateAgain();
    EXPECT_EQ(status, GetParam().exitCode) << out << ReadFile(dir.path() / "run.err");

    EXPECT_EQ(Lines(out, "question: "),
              (std::vector<std::string>{kArchiveQuestion, UpdateQuestion(fs::file_size(cdn() / "3" / "Assembly-Main.dll")),
                                        kRestartQuestion}));
    EXPECT_EQ(Lines(out, "answer: ").back(), std::string("answer: ") + GetParam().answer);
    EXPECT_EQ(Lines(out, "UpdateAgain "),
              (std::vector<std::string>{"UpdateAgain 1: entry scene", "UpdateAgain 1: back to the update scene"}))
        << "the entry scene does not open again";
    EXPECT_EQ(Fetched(before), (std::vector<std::string>{"/versions.json", "/3/db.bytes", "/3/Assembly-Main.dll"}));

    const std::string published = ReadFile(cdn() / "3" / "Assembly-Main.dll");
    EXPECT_EQ(ReadFile(res() / "Assembly-Main.dll"), published);
    const auto* recorded = Recorded("dll", "Assembly-Main.dll");
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(recorded->versionCode, 3u);
    EXPECT_EQ(recorded->md5, Engine::Md5Digest::Of(published));
    ASSERT_NE(Recorded("base", "f0.bundle"), nullptr);
    EXPECT_EQ(Recorded("base", "f0.bundle")->versionCode, 2u);
    EXPECT_EQ(Setting("AppVersion"), "1.0.0");
    EXPECT_EQ(Setting("downloadZipFinish"), "0");

    // The next start loads the new image and has nothing to fetch.
    const std::size_t restarted = server.requests().size();
    const auto next = RunProcess({TestSupport::HotbootBinary(), "run", "--build", (dir.path() / "build.json").string(),
                                  "--package", (dir.path() / "package").string(), "--data", data().string(),
                                  "--until-entry", "--max-seconds", "120"});
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_TRUE(Lines(next.out, "question: ").empty()) << next.out;
    EXPECT_EQ(Lines(next.out, "UpdateAgain "), (std::vector<std::string>{"UpdateAgain 2: entry scene"}));
    EXPECT_EQ(Fetched(restarted), (std::vector<std::string>{"/versions.json", "/3/db.bytes"}));
}

INSTANTIATE_TEST_SUITE_P(Answers, RestartQuestionTest,
                         ::testing::Values(RestartAnswer{"confirm", 0}, RestartAnswer{"close", 2}),
                         [](const auto& info) { return std::string(info.param.answer); });

// Without a changed code image the second pass goes straight back to the entry scene, with the code
// loaded once; a code image found missing on disk is fetched again but is the image already loaded.
enum class SecondRelease { ChangedBundle, CodeImageDeletedFromDisk };
std::string Name(SecondRelease release) {
    return release == SecondRelease::ChangedBundle ? "ChangedBundle" : "CodeImageDeletedFromDisk";
}
void PrintTo(SecondRelease release, std::ostream* out) { *out << Name(release); }

class NoRestartTest : public UpdateAgainRunTest, public ::testing::WithParamInterface<SecondRelease> {};

TEST_P(NoRestartTest, TheSecondPassOpensTheEntrySceneAgainWithoutTheQuestion) {
    ASSERT_NO_FATAL_FAILURE(Publish(2, {"--zip", "1"}));
    ASSERT_NO_FATAL_FAILURE(StartRun("confirm,confirm"));
    std::string fetchedFile;
    if (GetParam() == SecondRelease::ChangedBundle) {
        Content("base", "f1.bundle", std::string(200000, 'n'));
        ASSERT_NO_FATAL_FAILURE(Publish(3, {"--previous", cdn().string()}));
        fetchedFile = "3/f1.bundle";
    } else {
        fs::remove(res() / "Assembly-Main.dll");
        fetchedFile = "2/Assembly-Main.dll";
    }
    const std::string resv = fetchedFile.substr(0, 1);
    const std::size_t before = server.requests().size();
    const int status = UpdateAgain();
    const std::string err = ReadFile(dir.path() / "run.err");
    EXPECT_EQ(status, 0) << out << err;

    EXPECT_EQ(Lines(out, "question: "),
              (std::vector<std::string>{kArchiveQuestion, UpdateQuestion(fs::file_size(cdn() / fetchedFile))}));
    EXPECT_EQ(Lines(out, "UpdateAgain "),
              (std::vector<std::string>{"UpdateAgain 1: entry scene", "UpdateAgain 1: back to the update scene",
                                        "UpdateAgain 1: entry scene again"}));
    std::size_t loads = 0;
    for (std::size_t at = err.find("[HyBridLaunch::LoadGameDll] load finish"); at != std::string::npos;
         at = err.find("[HyBridLaunch::LoadGameDll] load finish", at + 1))
        ++loads;
    EXPECT_EQ(loads, 1u) << "the code loader runs once a process";
    EXPECT_EQ(Fetched(before), (std::vector<std::string>{"/versions.json", "/" + resv + "/db.bytes", "/" + fetchedFile}));

    const std::string name = fs::path(fetchedFile).filename().string();
    EXPECT_EQ(ReadFile(res() / name), ReadFile(cdn() / fetchedFile));
    const auto* recorded = Recorded(name.ends_with(".dll") ? "dll" : "base", name);
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(std::to_string(recorded->versionCode), resv);
    EXPECT_EQ(Setting("downloadZipFinish"), "0");
}

INSTANTIATE_TEST_SUITE_P(Releases, NoRestartTest,
                         ::testing::Values(SecondRelease::ChangedBundle, SecondRelease::CodeImageDeletedFromDisk),
                         [](const auto& info) { return Name(info.param); });

}  // namespace
