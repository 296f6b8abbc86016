// `hotboot run` against servers and build files that misbehave in one way each: every run ends
// within seconds in the question or in one clear line, with its memory far from any bound, and the
// next start against servers that behave ends with the release installed byte for byte.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/util.hpp"
#include "tests/apps/hotboot/update_build.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/launcher_package.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using TestSupport::Fault;
using TestSupport::FaultRule;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

// Far above what a run takes (about 250 MiB in the sanitizer build, the test's own share of the
// fork included), far below the GiB that a document without end filled within its time limit.
constexpr long kPeakRssBoundKiB = 768 * 1024;

using UpdateBuild::WriteSignedModule;

class HostileRun;

struct HostileCase {
    std::string name;
    // Makes the servers or the build misbehave.
    std::function<void(HostileRun&)> make;
    std::string answers;                 // --answer of the hostile run ("" for none)
    int exitCode = 2;                    // closing the network question quits with 2
    std::vector<std::string> errParts;   // what standard error must name
    std::string question;                // the question the run ends in ("" for none)
};

// A published release with its archive on a server of the test's own, and an application package
// whose game code is the probe.
class HostileRun : public ::testing::Test {
public:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) Content("base", "f" + std::to_string(i) + ".bundle", Bytes(9000 + i, i));
        Content("og", "gallery.bundle", Bytes(7000, 9));
        WriteFile(dir.path() / "content" / "entry.json",
                  R"({"api": ["http://127.0.0.1:1/api"], "appver": "1.0.0", "announcement": ")" + files.baseUrl() +
                      R"(/notice"})");
        WriteFile(dir.path() / "content" / "runtime_configuration.json", R"({"dbFile": "db.bytes"})");
        const auto published = TestSupport::RunProcess(
            {TestSupport::HotbootBinary(), "publish", (dir.path() / "content").string(), "--out", cdn().string(),
             "--version", "1.0.0", "--resv", "2", "--zip", "1", "--base", files.baseUrl(), "--package",
             package().string()});
        ASSERT_EQ(published.exitCode, 0) << published.err;
        UpdateBuild::WriteEntrySceneBundle(package() / Framework::Util::GetPlatformName(),
                                           R"({"objects": [{"name": "Ready", "components": [{"type": "Probe"}]}]})");
        TestSupport::CopyLauncherBundle(package());
        fs::copy_file(fs::path(HOTBOOT_DEMO_CODE_DIR) / "PelcarRenderer.dll", package() / "PelcarRenderer.dll");
        Behave();
    }

    // Everything as it should be: the published tree served as it is, the probe as the game code.
    void Behave() {
        // Held answers go at once (for good: the server releases every later one too).
        if (!faulted.empty()) files.Release();
        for (const auto& path : faulted) files.ClearFault(path);
        faulted.clear();
        for (const auto& entry : fs::recursive_directory_iterator(cdn()))
            if (entry.is_regular_file())
                files.AddFile("/" + fs::relative(entry.path(), cdn()).generic_string(), ReadFile(entry.path()));
        files.AddFile("/notice", R"({"title": "maintenance at noon"})");
        files.AddFile("/query", "");
        files.AddFile("/version", "2");
        build = Json::parse(UpdateBuild::BuildFile(files.baseUrl() + "/versions.json"));
        build["intranetCheck"] = files.baseUrl() + "/query";
        WriteBuild();
        WriteSignedModule(HOTBOOT_RUN_PROBE_MODULE, package() / "Assembly-Main.dll");
    }
    void WriteBuild() { WriteFile(dir.path() / "build.json", build.dump()); }

    // A server that accepts the request and never answers.
    void NeverAnswer(const std::string& path) {
        auto rule = FaultRule::Of(Fault::SlowFirstByte);
        rule.delaySeconds = 600;
        Misbehave(path, rule);
    }
    void Misbehave(const std::string& path, const FaultRule& rule) {
        files.SetFault(path, rule);
        faulted.push_back(path);
    }
    // The published "versions.json" with the release's entry changed by `change`.
    void ServeEntry(const std::function<void(Json&)>& change) {
        Json versions = Json::parse(ReadFile(cdn() / "versions.json"));
        change(versions["and1.0.0"]);
        files.AddFile("/versions.json", versions.dump());
    }

    TestSupport::ProcessResult Run(const std::string& answers) {
        std::vector<std::string> argv = {TestSupport::HotbootBinary(), "run", "--build", (dir.path() / "build.json").string(),
                                         "--package", package().string(), "--data", (dir.path() / "data").string(),
                                         "--max-seconds", "90"};
        if (!answers.empty()) argv.insert(argv.end(), {"--answer", answers});
        TestSupport::ProcessOptions options;
        options.timeoutSeconds = 120;
        return TestSupport::RunProcess(argv, options);
    }

    void ExpectInstalled() {
        for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "content")) {
            if (!entry.is_regular_file() || entry.path().parent_path() == dir.path() / "content") continue;
            SCOPED_TRACE(entry.path());
            const fs::path installed = dir.path() / "data" / "res" / entry.path().filename();
            ASSERT_TRUE(fs::exists(installed));
            EXPECT_TRUE(ReadFile(installed) == ReadFile(entry.path()));
        }
    }

    fs::path cdn() const { return dir.path() / "cdn"; }
    fs::path package() const { return dir.path() / "package"; }

    TestSupport::TempDir dir;
    TestSupport::FaultServer files;
    Json build;
    std::vector<std::string> faulted;

private:
    static std::string Bytes(std::size_t size, int seed) {
        return TestSupport::Noise(size, static_cast<std::uint32_t>(seed));
    }
    void Content(const std::string& pkg, const std::string& name, const std::string& body) {
        WriteFile(dir.path() / "content" / pkg / name, body);
    }
};

class HostileConfigRun : public HostileRun, public ::testing::WithParamInterface<HostileCase> {};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

TEST_P(HostileConfigRun, EndsInTheQuestionOrOneLineAndTheNextStartInstalls) {
    const HostileCase& c = GetParam();
    // Small, so that a server that never answers costs seconds; loopback answers take far less.
    build["runtimeConfiguration"]["requestTimeout"] = 2;
    WriteBuild();
    c.make(*this);
    const auto hostile = Run(c.answers);
    EXPECT_EQ(hostile.exitCode, c.exitCode) << hostile.out << hostile.err;
    EXPECT_FALSE(hostile.timedOut);
    for (const auto& part : c.errParts) EXPECT_NE(hostile.err.find(part), std::string::npos) << part << "\n" << hostile.err;
    if (!c.question.empty()) {
        EXPECT_NE(hostile.out.find("question: " + c.question), std::string::npos) << hostile.out;
    }
    if (c.question.empty() && c.exitCode == 1) {
        EXPECT_EQ(std::count(hostile.err.begin(), hostile.err.end(), '\n'), 1) << "one line: " << hostile.err;
    }
    EXPECT_EQ(hostile.err.find("stopped after"), std::string::npos) << "ended by --max-seconds";
    EXPECT_EQ(hostile.err.find("root:x:0:0"), std::string::npos) << "a local file was read";
    EXPECT_LT(hostile.peakRssKiB, kPeakRssBoundKiB);

    Behave();
    const auto normal = Run("confirm,confirm,confirm");
    ASSERT_EQ(normal.exitCode, 0) << normal.out << normal.err;
    EXPECT_NE(normal.out.find("probe: announcement and intranet check ended"), std::string::npos) << normal.out;
    ExpectInstalled();
}

const char* kNetworkQuestion = "连接失败，请检查网络设置 [重试]";

// An entry member set to a value of the wrong type or range: the entry is refused on every line.
HostileCase WrongMember(const std::string& name, const std::string& member, Json value) {
    return {name,
            [member, value](HostileRun& run) { run.ServeEntry([&](Json& entry) { entry[member] = value; }); },
            "close",
            2,
            {"is refused: member \"" + member + "\""},
            kNetworkQuestion};
}

const std::vector<HostileCase> kCases = {
    {"VersionsWithoutEnd",
     [](HostileRun& run) { run.Misbehave("/versions.json", FaultRule::Of(Fault::Endless)); },
     "close", 2, {"body longer than 1048576 bytes"}, kNetworkQuestion},
    {"VersionsNeverAnswered", [](HostileRun& run) { run.NeverAnswer("/versions.json"); }, "close", 2,
     {"Request timeout"}, kNetworkQuestion},
    {"ArchiveHeadNeverAnswered", [](HostileRun& run) { run.NeverAnswer("/zip/1/zipFile.zip"); },
     "confirm,close", 2, {"Download zip file from", "Request timeout", "Download failed, no more remote urls."}, ""},
    // The start goes on with the entry's "resv".
    {"VersionServiceNeverAnswered",
     [](HostileRun& run) {
         run.NeverAnswer("/version");
         run.build["runtimeConfiguration"]["debugable"] = true;
         run.build["runtimeConfiguration"]["versionUrl"] = run.files.baseUrl() + "/version";
         run.build["runtimeConfiguration"]["urls"] = Json::array({run.files.baseUrl()});
         run.WriteBuild();
     },
     "confirm,confirm", 0, {}, ""},
    // The game code's own requests: the probe ends the run once both have given up.
    {"AnnouncementAndIntranetNeverAnswered",
     [](HostileRun& run) {
         run.NeverAnswer("/notice");
         run.NeverAnswer("/query");
     },
     "confirm", 0, {}, ""},
    WrongMember("UpdateEnabledAsText", "updateEnabled", "yes"),
    WrongMember("AppverAsNumber", "appver", 5),
    WrongMember("NegativeResv", "resv", -1),
    WrongMember("ResvTrue", "resv", true),
    WrongMember("ZipSizeNan", "zipSize", "nan"),
    WrongMember("FileBase", "cdn", Json::array({"file:///etc/passwd"})),
    {"EntryWithoutApi", [](HostileRun& run) { run.ServeEntry([](Json& entry) { entry.erase("api"); }); },
     "close", 2, {"is refused: member \"api\": expected at least one connector address"}, kNetworkQuestion},
    {"FileLineInTheBuildFile",
     [](HostileRun& run) {
         run.build["lines"]["production"][1] = "file:///etc/passwd";
         run.WriteBuild();
     },
     "", 1, {"member \"lines.production\": expected http or https addresses"}, ""},
    {"BuildFileWithoutEnd",
     [](HostileRun& run) {
         WriteFile(run.dir.path() / "build.json", run.build.dump() + std::string(2 * 1024 * 1024, ' '));
     },
     "", 1, {"longer than 1048576 bytes"}, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostileConfigRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// A module whose init takes the process down: the last line of the platform log names it.
using CrashingModuleRun = HostileRun;
TEST_F(CrashingModuleRun, TheLastLineNamesTheModule) {
    WriteSignedModule(HOTBOOT_RUN_CRASHING_MODULE, package() / "Assembly-Main.dll");
    const auto crashed = Run("confirm,confirm");
    EXPECT_EQ(crashed.signal, SIGABRT) << crashed.err;
    std::string err = crashed.err;
    while (!err.empty() && err.back() == '\n') err.pop_back();
    const std::string last = err.substr(err.rfind('\n') + 1);
    EXPECT_NE(last.find("CodeRuntime: Assembly-Main.dll: HotbootModuleInit runs"), std::string::npos) << crashed.err;

    Behave();
    const auto normal = Run("confirm,confirm");
    ASSERT_EQ(normal.exitCode, 0) << normal.out << normal.err;
    ExpectInstalled();
}

}  // namespace
