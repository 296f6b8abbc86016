// The file update with several requests in flight, end to end: `hotboot run` with the build file's
// "update" concurrency against a CDN written by `hotboot publish`, served with faults on loopback.
// Each case runs once with one request in flight and once with eight: the files, the local
// manifest and the questions come out the same (the order of the transfers aside).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/util.hpp"
#include "launcher/update/asset_package.hpp"
#include "launcher/update/download_utility.hpp"
#include "tests/apps/hotboot/update_build.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/launcher_package.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using TestSupport::Fault;
using TestSupport::FaultRule;
using TestSupport::ReadFile;
using TestSupport::RunProcess;
using TestSupport::WriteFile;
namespace fs = std::filesystem;

constexpr int kFiles = 24;

std::string Name(int i) { return "f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".bundle"; }
std::string Changed(int i) { return TestSupport::Noise(5000 + static_cast<std::size_t>(i) * 997, 100u + static_cast<std::uint32_t>(i)); }

// One installation: release 2 installed from its archive, release 3 published with every file
// changed, served by `files` under two bases, "/a" and "/b".
class Installation {
public:
    Installation(TestSupport::FaultServer& files, int concurrency, bool firstBaseDown) : _files(files) {
        for (int i = 0; i < kFiles; ++i) Content(Name(i), std::string(100, 'o'));
        WriteFile(dir.path() / "content" / "entry.json", R"({"api": ["http://127.0.0.1:1/api"], "appver": "1.0.0"})");
        WriteFile(dir.path() / "content" / "runtime_configuration.json", R"({"dbFile": "db.bytes"})");
        fs::create_directories(cdn());
        std::string build = UpdateBuild::BuildFile(files.baseUrl() + "/a/versions.json");
        build.replace(0, 1, "{\"update\": {\"concurrency\": " + std::to_string(concurrency) + "}, ");
        WriteFile(dir.path() / "build.json", build);
        UpdateBuild::WriteEntrySceneBundle(dir.path() / "package" / Framework::Util::GetPlatformName(),
                                           R"({"objects": [{"name": "Ready"}]})");
        UpdateBuild::CopySignedDemoCode(dir.path() / "package");
        TestSupport::CopyLauncherBundle(dir.path() / "package");

        const std::vector<std::string> bases = {"--base", files.baseUrl() + "/a", "--base", files.baseUrl() + "/b"};
        Publish(2, {"--zip", "1", bases[0], bases[1], bases[2], bases[3]});
        Serve();
        const auto installed = Run("confirm");
        EXPECT_EQ(installed.exitCode, 0) << installed.out << installed.err;
        for (int i = 0; i < kFiles; ++i) Content(Name(i), Changed(i));
        Publish(3, {"--previous", cdn().string(), "--base", firstBaseDown ? "http://127.0.0.1:1" : bases[1], bases[2],
                    bases[3]});
        Serve();
    }

    fs::path res() const { return dir.path() / "data" / "res"; }
    std::vector<std::string> RunArgs(const std::string& answers, const std::string& maxSeconds = "120") const {
        return {TestSupport::HotbootBinary(), "run", "--build", (dir.path() / "build.json").string(), "--package",
                (dir.path() / "package").string(), "--data", (dir.path() / "data").string(), "--until-entry",
                "--max-seconds", maxSeconds, "--answer", answers};
    }
    TestSupport::ProcessResult Run(const std::string& answers, const std::string& maxSeconds = "120") const {
        return RunProcess(RunArgs(answers, maxSeconds));
    }
    Framework::Vcs::Packages LocalManifest() const { return DownloadUtility::LoadPackages(res() / "tmp"); }
    // What the local manifest says of each changed file: 3 for the new release, 2 for the old, 0
    // for none.
    std::vector<unsigned> Records() const {
        const auto local = LocalManifest();
        const auto* base = local.pkgs.Find("base");
        std::vector<unsigned> records;
        for (int i = 0; i < kFiles; ++i) {
            const auto* asset = base ? base->assets.Find(Name(i)) : nullptr;
            records.push_back(asset ? asset->versionCode : 0);
        }
        return records;
    }
    // A record never names content the file does not hold.
    void ExpectRecordsMatchTheFiles() const {
        const auto records = Records();
        for (int i = 0; i < kFiles; ++i) {
            if (records[i] == 3) {
                EXPECT_EQ(ReadFile(res() / Name(i)), Changed(i)) << Name(i);
            } else if (records[i] == 2) {
                EXPECT_EQ(ReadFile(res() / Name(i)), std::string(100, 'o')) << Name(i);
            }
        }
    }
    void ExpectTheNewReleaseWhole() const {
        for (int i = 0; i < kFiles; ++i) EXPECT_EQ(ReadFile(res() / Name(i)), Changed(i)) << Name(i);
        EXPECT_EQ(Records(), std::vector<unsigned>(kFiles, 3u));
    }

    TestSupport::TempDir dir;

private:
    fs::path cdn() const { return dir.path() / "cdn"; }
    void Content(const std::string& name, const std::string& body) { WriteFile(dir.path() / "content" / "base" / name, body); }
    void Publish(int resv, std::vector<std::string> extra) {
        const auto result = UpdateBuild::Publish(dir.path(), cdn(), resv, extra);
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    // What the CDN folder holds now, under both bases.
    void Serve() {
        for (const auto& entry : fs::recursive_directory_iterator(cdn()))
            if (entry.is_regular_file())
                for (const char* base : {"/a/", "/b/"})
                    _files.AddFile(base + fs::relative(entry.path(), cdn()).generic_string(), ReadFile(entry.path()));
    }

    TestSupport::FaultServer& _files;
};

// The release-3 files each request of the run asked for, by name, whatever the base.
std::set<std::string> FetchedNames(const TestSupport::FaultServer& files, std::size_t from) {
    std::set<std::string> names;
    const auto requests = files.requests();
    for (auto at = from; at < requests.size(); ++at)
        if (const auto slash = requests[at].target.find("/3/f"); slash != std::string::npos)
            names.insert(requests[at].target.substr(slash + 3));
    return names;
}

std::set<std::string> AllNames() {
    std::set<std::string> names;
    for (int i = 0; i < kFiles; ++i) names.insert(Name(i));
    return names;
}

struct Outcome {
    int exitCode = -1;
    std::vector<std::string> questions;
    bool progressEnded = false;
};

// Faults on some of the files in flight at the first base: each run moves to the second base (or
// fetches the file again from the first) and ends with the whole release.
TEST(ParallelUpdateRunTest, FaultsOnFilesInFlightEndAsWithOneRequestAtATime) {
    struct Case {
        const char* what;
        bool firstBaseDown;
        std::vector<std::pair<std::string, FaultRule>> faults;  // at the first base
    };
    const Case cases[] = {
        {"clean", false, {}},
        {"a 404", false, {{Name(5), FaultRule::Status(404)}}},
        {"a digest mismatch once", false, {{Name(9), FaultRule::Of(Fault::CorruptBody, 1)}}},
        {"a digest mismatch every time", false, {{Name(9), FaultRule::Of(Fault::CorruptBody)}}},
        {"a reset", false, {{Name(13), FaultRule::Of(Fault::ResetMidBody)}}},
        {"a 404, a mismatch and a reset", false,
         {{Name(2), FaultRule::Status(404)}, {Name(3), FaultRule::Of(Fault::CorruptBody)},
          {Name(4), FaultRule::Of(Fault::ResetMidBody)}}},
        {"the first base down", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Outcome> outcomes;
        for (int concurrency : {1, 8}) {
            SCOPED_TRACE(concurrency);
            TestSupport::FaultServer files;
            Installation install(files, concurrency, c.firstBaseDown);
            for (const auto& [name, rule] : c.faults) files.SetFault("/a/3/" + name, rule);
            const auto before = files.requests().size();
            const auto run = install.Run("confirm");
            Outcome outcome{run.exitCode, UpdateBuild::Lines(run.out, "question: "),
                            !UpdateBuild::Lines(run.out, "progress: files 100%").empty()};
            EXPECT_EQ(outcome.exitCode, 0) << run.out << run.err;
            EXPECT_TRUE(outcome.progressEnded) << run.out;
            install.ExpectTheNewReleaseWhole();
            EXPECT_EQ(FetchedNames(files, before), AllNames());
            outcomes.push_back(std::move(outcome));
        }
        EXPECT_EQ(outcomes[0].questions, outcomes[1].questions);
    }
}

// A stalled file holds the run until it is cut off, and a killed run stops wherever it is: either
// way the local manifest names only what the files hold, and the next start completes the release.
TEST(ParallelUpdateRunTest, AStalledOrKilledRunLeavesMatchingRecordsAndTheRestartCompletesIt) {
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "stalled");
        for (int concurrency : {1, 8}) {
            SCOPED_TRACE(concurrency);
            TestSupport::FaultServer files;
            Installation install(files, concurrency, false);
            auto held = FaultRule::Of(Fault::SlowFirstByte);
            held.delaySeconds = 600;
            files.SetFault("/a/3/" + Name(killed ? 20 : 7), held);
            if (killed) {
                TestSupport::BackgroundProcess run(install.RunArgs("confirm"), (install.dir.path() / "killed.err").string());
                // Killed once a file of the new release is in place.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                std::error_code ec;
                while (fs::file_size(install.res() / Name(0), ec) != Changed(0).size() &&
                       std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                run.Kill();
            } else {
                const auto cut = install.Run("confirm", "6");
                EXPECT_NE(cut.exitCode, 0) << cut.out << cut.err;
            }
            install.ExpectRecordsMatchTheFiles();

            files.ClearFault("/a/3/" + Name(killed ? 20 : 7));
            files.Release();
            const auto restarted = install.Run("confirm");
            EXPECT_EQ(restarted.exitCode, 0) << restarted.out << restarted.err;
            install.ExpectTheNewReleaseWhole();
        }
    }
}

}  // namespace
