// A game-code module that crashes the client: the run dies of the signal, leaving a report in the
// data directory, which the next start sends to the build's crash-report server.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/code_runtime.hpp"
#include "engine/platform/files.hpp"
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

void WriteSignedModule(const fs::path& object, const fs::path& out) {
    const auto image = Engine::Files::ReadAllBytes(object.string());
    ASSERT_TRUE(image) << object;
    std::string error;
    const auto signedImage =
        Engine::CodeRuntime::Sign(*image, ReadFile(HOTBOOT_DEMO_CODE_DIR "/demo_code_key.pem"), &error);
    ASSERT_TRUE(signedImage) << error;
    WriteFile(out, std::string(signedImage->begin(), signedImage->end()));
}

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
        UpdateBuild::WriteEntrySceneBundle(package / Framework::Util::GetPlatformName(),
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
        build["crashReport"] = {{"appId", "hotboot-crash"}, {"channelId", "0a1b2c3d4e"},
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
        return TestSupport::RunProcess({TestSupport::HotbootBinary(), "run", "--build", (dir.path() / "build.json").string(),
                                        "--package", (dir.path() / "package").string(), "--data", data().string(),
                                        "--until-entry", "--max-seconds", "90"},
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
    fs::copy_file(fs::path(HOTBOOT_DEMO_CODE_DIR) / "Assembly-Main.dll", dir.path() / "package" / "Assembly-Main.dll",
                  fs::copy_options::overwrite_existing);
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
    const Json sent = Json::parse(bodies.back());  // the newest goes last: the real crash
    EXPECT_EQ(sent["appid"], "hotboot-crash");
    EXPECT_EQ(sent["channelId"], "0a1b2c3d4e");
    EXPECT_EQ(sent["signal"], 11);
    EXPECT_EQ(sent["signalName"], "SIGSEGV");
    EXPECT_EQ(sent["address"], "0x0");
    EXPECT_EQ(sent["applicationVersion"], "1.0.0");
    EXPECT_EQ(sent["resourceVersion"], "3");
    ASSERT_FALSE(sent["frames"].empty());
    EXPECT_NE(sent["frames"][0].value("module", "").find("Assembly-Main.dll"), std::string::npos) << sent.dump(1);
    // The client's own frames are named where its binary has its symbols.
    bool named = false;
    for (const auto& frame : sent["frames"]) named = named || frame.value("symbol", "").find("Engine::") != std::string::npos;
    EXPECT_TRUE(named) << sent.dump(1);
    EXPECT_FALSE(sent["log"].empty());
}

}  // namespace
