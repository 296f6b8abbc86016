// What the client reports to the team: the analytics events, with the build's project and the super
// properties, and the crash a game-code module causes, which the run leaves in the data directory
// and the next start sends to the build's crash-report server.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/apps/hotboot/update_build.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/launcher_package.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

using UpdateBuild::WriteSignedModule;

// Runs `action` once `ready` holds, or after a stall guard of a minute, on a thread of its own.
class WhenReady {
public:
    WhenReady(std::function<bool()> ready, std::function<void()> action)
        : _thread([this, ready = std::move(ready), action = std::move(action)] {
              const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
              while (!_stop && !ready() && std::chrono::steady_clock::now() < until)
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              action();
          }) {}
    ~WhenReady() {
        _stop = true;
        _thread.join();
    }

private:
    std::atomic<bool> _stop = false;
    std::thread _thread;
};

// An application package whose entry scene holds the component "NullStart", and a server of the
// test's own for each start: "versions.json" (no update) and the crash-report address "/crash".
class CrashReportRun : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path package = dir.path() / "package";
        UpdateBuild::WriteEntrySceneBundle(
            package / Framework::Util::GetPlatformName(),
            R"({"objects": [{"name": "Ready", "components": [{"type": "NullStart"}]}]})");
        TestSupport::CopyLauncherBundle(package);
        fs::copy_file(fs::path(HOTBOOT_DEMO_CODE_DIR) / "PelcarRenderer.dll", package / "PelcarRenderer.dll");
        for (const auto& entry : fs::directory_iterator(HOTBOOT_METADATA_DIR))
            fs::copy_file(entry.path(), package / entry.path().filename());
        WriteSignedModule(HOTBOOT_RUN_NULL_START_MODULE, package / "Assembly-Main.dll");
    }

    // A fresh server (a held answer, once released, stays released) with `crashAnswer` at /crash.
    TestSupport::FaultServer& NewServer(int crashAnswer) {
        server = std::make_unique<TestSupport::FaultServer>();
        server->AddFile("/versions.json",
                        R"({"and1.0.0": {"api": ["http://127.0.0.1:1/api"], "cdn": ["http://127.0.0.1:1/res"],
                                         "resv": 3, "appver": "1.0.0"}})");
        if (crashAnswer == 200)
            server->AddFile("/crash", "{}");
        else
            server->SetFault("/crash", TestSupport::FaultRule::Status(crashAnswer));
        Json build = Json::parse(UpdateBuild::BuildFile(server->baseUrl() + "/versions.json"));
        build["runtimeConfiguration"]["updateMethod"] = "None";
        build["crashReport"] = {{"appId", "hotboot-crash"},
                                {"channelId", "0a1b2c3d4e"},
                                {"server", server->baseUrl() + "/crash"}};
        WriteFile(dir.path() / "build.json", build.dump());
        return *server;
    }
    // Holds "versions.json" back, and with it the rest of the start, until `ready`.
    std::unique_ptr<WhenReady> HoldStartUntil(std::function<bool()> ready) {
        auto rule = TestSupport::FaultRule::Of(TestSupport::Fault::SlowFirstByte);
        rule.delaySeconds = 600;
        server->SetFault("/versions.json", rule);
        return std::make_unique<WhenReady>(std::move(ready), [raw = server.get()] { raw->Release(); });
    }

    TestSupport::ProcessResult Run() {
        TestSupport::ProcessOptions options;
        options.timeoutSeconds = 120;
        return TestSupport::RunProcess(
            {TestSupport::HotbootBinary(), "run", "--build", (dir.path() / "build.json").string(),
             "--package", (dir.path() / "package").string(), "--data", data().string(), "--until-entry",
             "--max-seconds", "90"},
            options);
    }
    fs::path data() const { return dir.path() / "data"; }
    std::vector<fs::path> Reports() const {
        std::vector<fs::path> reports;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(data(), error))
            if (entry.path().filename().string().starts_with("crash-")) reports.push_back(entry.path());
        std::sort(reports.begin(), reports.end());
        return reports;
    }
    std::vector<std::string> CrashBodies() const {
        std::vector<std::string> bodies;
        for (const auto& request : server->requests())
            if (request.target == "/crash" && request.method == "POST") bodies.push_back(request.body);
        return bodies;
    }

    TestSupport::TempDir dir;
    std::unique_ptr<TestSupport::FaultServer> server;
};

TEST_F(CrashReportRun, ACrashInGameCodeIsReportedAtTheNextStartAndKeptUntilTaken) {
    NewServer(200);
    const auto crashed = Run();
    ASSERT_EQ(crashed.signal, SIGSEGV) << crashed.err;
    ASSERT_EQ(Reports().size(), 1u) << crashed.err;
    const fs::path report = Reports()[0];
    const std::string text = ReadFile(report);
    EXPECT_TRUE(text.starts_with("hotboot crash report 1\nsignal: 11 SIGSEGV\naddress: 0x0\n")) << text;
    EXPECT_NE(text.find("\napplication version: 1.0.0\nresource version: 3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Assembly-Main.dll"), std::string::npos) << text;
    EXPECT_NE(text.find("\nlog: "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\nend\n")) << text;

    // Ten older reports wait besides it; a server that refuses them keeps all but the oldest.
    for (int i = 1; i <= 10; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "crash-%016d-1.report", i);
        fs::copy_file(report, data() / name);
    }
    // The game code fixed: the demo's, with an entry scene of nothing.
    fs::copy_file(fs::path(HOTBOOT_DEMO_CODE_DIR) / "Assembly-Main.dll",
                  dir.path() / "package" / "Assembly-Main.dll", fs::copy_options::overwrite_existing);
    UpdateBuild::WriteEntrySceneBundle(dir.path() / "package" / Framework::Util::GetPlatformName(),
                                       R"({"objects": [{"name": "Ready", "components": []}]})");
    NewServer(500);
    {
        const auto hold = HoldStartUntil([this] { return CrashBodies().size() >= 10; });
        const auto refused = Run();
        ASSERT_EQ(refused.exitCode, 0) << refused.err;
    }
    EXPECT_EQ(CrashBodies().size(), 10u);
    auto waiting = Reports();
    ASSERT_EQ(waiting.size(), 10u);
    EXPECT_EQ(waiting.front().filename(), "crash-0000000000000002-1.report");
    EXPECT_EQ(waiting.back(), report);

    // A server that takes them: every one is sent once and deleted.
    NewServer(200);
    {
        const auto hold = HoldStartUntil([this] { return Reports().empty(); });
        const auto taken = Run();
        ASSERT_EQ(taken.exitCode, 0) << taken.err;
    }
    EXPECT_TRUE(Reports().empty());
    const auto bodies = CrashBodies();
    ASSERT_EQ(bodies.size(), 10u);
    const Json sent = Json::parse(bodies[0]);  // the copies hold the same report
    EXPECT_EQ(sent["appid"], "hotboot-crash");
    EXPECT_EQ(sent["channelId"], "0a1b2c3d4e");
    EXPECT_EQ(sent["signal"], 11);
    EXPECT_EQ(sent["signalName"], "SIGSEGV");
    EXPECT_EQ(sent["address"], "0x0");
    EXPECT_EQ(sent["applicationVersion"], "1.0.0");
    EXPECT_EQ(sent["resourceVersion"], "3");
    ASSERT_FALSE(sent["frames"].empty());
    EXPECT_NE(sent["frames"][0].value("module", "").find("Assembly-Main.dll"), std::string::npos)
        << sent.dump(1);
    // The client's own frames are named where its binary has its symbols.
    bool named = false;
    for (const auto& frame : sent["frames"])
        named = named || frame.value("symbol", "").find("Engine::") != std::string::npos;
    EXPECT_TRUE(named) << sent.dump(1);
    EXPECT_FALSE(sent["log"].empty());
}

// A first start from scene 0, its logos pictured, installs a published archive; the analytics server
// is on the same test server.
TEST(AnalyticsRun, TheEventsOfAFirstStartReachTheServerWithTheSuperProperties) {
    TestSupport::TempDir dir;
    TestSupport::FaultServer files;
    const fs::path package = dir.path() / "package";
    WriteFile(dir.path() / "content" / "base" / "f0.bundle", std::string(5000, 'f'));
    WriteFile(dir.path() / "content" / "entry.json",
              R"({"api": ["http://127.0.0.1:1/api"], "appver": "1.0.0"})");
    WriteFile(dir.path() / "content" / "runtime_configuration.json", R"({"dbFile": "db.bytes"})");
    UpdateBuild::WriteEntrySceneBundle(package / Framework::Util::GetPlatformName(),
                                       R"({"objects": [{"name": "Ready"}]})");
    UpdateBuild::CopySignedDemoCode(package);
    TestSupport::CopyLauncherBundle(package);
    const fs::path cdn = dir.path() / "cdn";
    const auto published =
        TestSupport::RunProcess({TestSupport::HotbootBinary(), "publish", (dir.path() / "content").string(),
                                 "--out", cdn.string(), "--version", "1.0.0", "--resv", "2", "--zip", "1",
                                 "--base", files.baseUrl(), "--package", package.string()});
    ASSERT_EQ(published.exitCode, 0) << published.err;
    for (const auto& entry : fs::recursive_directory_iterator(cdn))
        if (entry.is_regular_file())
            files.AddFile("/" + fs::relative(entry.path(), cdn).generic_string(), ReadFile(entry.path()));
    files.AddFile("/sync", R"({"code": 0})");
    Json build = Json::parse(UpdateBuild::BuildFile(files.baseUrl() + "/versions.json"));
    build["analytics"] = {{"productionAppId", "0123456789abcdef0123456789abcdef"},
                          {"testAppId", "fedcba9876543210fedcba9876543210"},
                          {"server", files.baseUrl() + "/sync"}};
    // The launcher bundle's three logos, of which a build of the maker's channel shows the last two.
    build["splash"] = {{"fadeInDuration", 0.1}, {"stayDuration", 0.1}, {"fadeOutDuration", 0.1}};
    WriteFile(dir.path() / "build.json", build.dump());

    // The archive waits for the event of the download's start, so that it is in before the run ends.
    auto held = TestSupport::FaultRule::Of(TestSupport::Fault::SlowFirstByte);
    held.delaySeconds = 600;
    files.SetFault("/zip/1/zipFile.zip", held);
    const WhenReady release([&files] { return files.RequestCount("/sync") >= 1; },
                            [&files] { files.Release(); });
    TestSupport::ProcessOptions options;
    options.timeoutSeconds = 120;
    const auto run = TestSupport::RunProcess(
        {TestSupport::HotbootBinary(), "run", "--build", (dir.path() / "build.json").string(), "--package",
         package.string(), "--data", (dir.path() / "data").string(), "--answer", "confirm", "--until-entry",
         "--max-seconds", "90", "--screenshots", (dir.path() / "shots").string()},
        options);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    // Each logo pictured once at full alpha, in order, on the splash screen.
    std::vector<std::string> shots;
    for (const auto& entry : fs::directory_iterator(dir.path() / "shots")) shots.push_back(entry.path().filename());
    std::sort(shots.begin(), shots.end());
    std::vector<std::string> logos;
    for (const auto& shot : shots)
        if (shot.find("-logo-") != std::string::npos) logos.push_back(shot.substr(shot.find("-logo-") + 1));
    EXPECT_EQ(logos, (std::vector<std::string>{"logo-1.png", "logo-2.png"})) << testing::PrintToString(shots);
    const auto shotOf = [&](const std::string& event) {
        const auto it = std::find_if(shots.begin(), shots.end(), [&](const auto& s) { return s.ends_with(event); });
        return it == shots.end() ? std::string() : *it;
    };
    ASSERT_FALSE(shotOf("-open-SplashScreen.png").empty()) << testing::PrintToString(shots);
    ASSERT_FALSE(shotOf("-open-Launcher.png").empty()) << testing::PrintToString(shots);
    const auto picture = [&](const std::string& event) { return ReadFile(dir.path() / "shots" / shotOf(event)); };
    EXPECT_TRUE(picture("-logo-1.png") != picture("-open-SplashScreen.png")) << "the opening shows no logo yet";
    EXPECT_TRUE(picture("-logo-1.png") != picture("-logo-2.png")) << "two logos of their own sizes";
    EXPECT_TRUE(picture("-logo-2.png") != picture("-open-Launcher.png")) << "on the splash screen";

    std::vector<Json> events;
    for (const auto& request : files.requests())
        if (request.target == "/sync") events.push_back(Json::parse(request.body));
    ASSERT_FALSE(events.empty());
    const Json& first = events[0];
    EXPECT_EQ(first["appid"], "0123456789abcdef0123456789abcdef");  // a production build's project
    EXPECT_EQ(first["event"], "newPlayer_download");
    EXPECT_TRUE(first["time"].is_number_integer());
    const Json& properties = first["properties"];
    for (const char* name : {"#device_id", "#os", "#os_version"}) {
        ASSERT_TRUE(properties.contains(name)) << properties.dump();
        EXPECT_FALSE(properties[name].get<std::string>().empty()) << name;
    }
    EXPECT_EQ(properties["#app_version"], "1.0.0");
    EXPECT_EQ(properties["from"], 1000);  // Pelcar's channel code
    EXPECT_EQ(properties["stage"], 1);    // the archive's download starts
}

}  // namespace
