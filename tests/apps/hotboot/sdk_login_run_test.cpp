// Game code logs in through the platform API in a `hotboot run` on each kind of channel: on the
// maker's against the built `hotboot account-service` (whose log must show every check passed), on
// the distributor's through the SDK stand-in scripted by the build file. No secret of the login
// reaches any log.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>

#include <filesystem>
#include <fstream>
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
using TestSupport::ReadFile;
using TestSupport::WriteFile;

// Both ends of the maker's login use this one object: it is written to sdk.json for the account
// service and put into the build file as sdkConfig, so the two sides agree on ids and keys.
const Json kSdkConfig = Json::parse(
    R"({"platform":"Android","game_id":"g7","merchant_id":"m8","server_id":"s9","app_id":"MDEyMzQ1Njc4OWFiY2RlZg==",)"
    R"("app_key":"ZmVkY2JhOTg3NjU0MzIxMA==","secretKey":"hmac-Secret-key"})");

// Builds a complete package whose entry scene runs the login module, then starts the real binary
// on it. A test calls WriteBuild to choose the channel, then Run, and reads the story back from
// the output, the run log and the files under data.
class SdkLoginRunTest : public ::testing::Test {
protected:
    // Everything that does not depend on the channel is prepared here; the build file is left to
    // WriteBuild, as its contents differ between tests.
    SdkLoginRunTest() {
        // The device and the service read their clocks at UTC+8.
        if (const char* old = std::getenv("TZ")) previousZone = old;
        // POSIX counts offsets west of Greenwich as positive, so -8 means UTC+8. The variable is
        // set in this process because the child processes inherit its environment.
        setenv("TZ", "CST-8", 1);
        // The version list is the one file this server offers, so a request for it shows that a
        // run got past the splash.
        cdn.AddFile("/versions.json",
                    R"({"and1.0.0": {"api": ["http://127.0.0.1:1/api"], "cdn": ["http://127.0.0.1:1/res"],
                                     "resv": 3, "appver": "1.0.0"}})");
        const fs::path package = dir.path() / "package";
        fs::create_directories(package);
        fs::copy_file(fs::path(HOTBOOT_DEMO_CODE_DIR) / "PelcarRenderer.dll", package / "PelcarRenderer.dll");
        // The login module takes the name of the game's main assembly, which puts its code in the
        // place of the game's.
        fs::copy_file(HOTBOOT_SDK_LOGIN_MODULE, package / "Assembly-Main.dll");
        for (const auto& entry : fs::directory_iterator(HOTBOOT_METADATA_DIR))
            fs::copy_file(entry.path(), package / entry.path().filename());
        // The entry scene holds a single object with the SdkLogin component, and that component is
        // what plays the login story.
        UpdateBuild::WriteEntrySceneBundle(package / Framework::Util::GetPlatformName(),
                                           R"({"objects": [{"name": "Ready", "components": [{"type": "SdkLogin"}]}]})");
        TestSupport::CopyLauncherBundle(package);
        WriteFile(dir.path() / "sdk.json", kSdkConfig.dump());
    }
    // Puts the time zone back for the tests that follow in the same process; a variable that was
    // not set before is removed rather than left empty.
    ~SdkLoginRunTest() override {
        if (previousZone) setenv("TZ", previousZone->c_str(), 1);
        else unsetenv("TZ");
    }

    // The build file of `platform` with the account and platform sections.
    void WriteBuild(const std::string& platform, const std::string& accountService) {
        // Starts from the shared update build file and changes only what the login needs, so the
        // remaining settings stay those of the update tests.
        Json build = Json::parse(UpdateBuild::BuildFile(cdn.baseUrl() + "/versions.json"));
        build["platform"] = platform;
        // These tests are about the login, so the run goes without an update.
        build["runtimeConfiguration"]["updateMethod"] = "None";
        build["sdkConfig"] = kSdkConfig;
        build["accountService"] = accountService;
        build["distributor"] = {{"MerchantID", "1001"}, {"AppID", "2001"}, {"AppKey", "0123456789abcdef0123456789abcdef"},
                                {"ServerID", "3001"}, {"ServerName", "瓦恩区"}, {"SandboxKey", ""},
                                {"aiHelpUrl", "https://help.example/varn"}, {"packageName", "com.example.varn"},
                                {"delayFrames", 3},
                                {"login", {{"uid", "501"}, {"token", "varn-Secret-token"}, {"name", "Li"}}}};
        build["makerSdk"] = {{"appId", "200321"}, {"registrationName", "注册"}, {"deletePassword", "000000"}};
        WriteFile(dir.path() / "build.json", build.dump());
    }
    // Runs with the shared package and data directories. The limit of 120 seconds only stops a run
    // that hangs; reaching it gives exit code 1, so a 0 means that the story came to its own end.
    TestSupport::ProcessResult Run() {
        return TestSupport::RunHotboot({"run", "--build", (dir.path() / "build.json").string(), "--package",
                                        (dir.path() / "package").string(), "--data", (dir.path() / "data").string(),
                                        "--run-log", (dir.path() / "run.log").string(), "--max-seconds", "120"});
    }
    // Reads the secrets that the module recorded during the run, one per line, since a test cannot
    // know them beforehand. A missing file gives an empty list, which the caller has to rule out.
    std::vector<std::string> Secrets() const {
        std::vector<std::string> secrets;
        std::ifstream in(dir.path() / "data" / "sdk-secrets");
        // Empty lines must go: an empty string is found in any text, so it would fail each search
        // for a leaked secret.
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) secrets.push_back(line);
        return secrets;
    }

    // Empty when TZ was not set at all, which differs from being set to an empty string.
    std::optional<std::string> previousZone;
    TestSupport::TempDir dir;
    TestSupport::FaultServer cdn;
};

// The service is a separate process that has to be up before the run starts. Afterwards the same
// story is checked from three sides: the module's lines, the requests in the service's log, and
// the absence of secrets in whatever was written.
TEST_F(SdkLoginRunTest, MakersChannelRegistersLogsInRefreshesChecksBindsAndPays) {
    TestSupport::BackgroundProcess service({TestSupport::HotbootBinary(), "account-service", "--config",
                                            (dir.path() / "sdk.json").string(), "--db", (dir.path() / "accounts.db").string(),
                                            "--log", (dir.path() / "service.log").string()});
    // Waiting for this line makes sure the service has announced its address before a client needs
    // it.
    const std::string line = service.ReadLine();
    ASSERT_TRUE(line.starts_with("account service at ")) << line;
    // The address is the last word of the line, so it is taken from after the last space.
    WriteBuild("Pelcar", line.substr(line.rfind(' ') + 1));

    const auto run = Run();
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(UpdateBuild::Lines(run.out, "SdkLogin: "),
              (std::vector<std::string>{"SdkLogin: platform ready", "SdkLogin: registered", "SdkLogin: logged in",
                                        "SdkLogin: detail read", "SdkLogin: token refreshed", "SdkLogin: access key read",
                                        "SdkLogin: real name checked", "SdkLogin: bound", "SdkLogin: paid with type 2"}))
        << run.err;

    // The service checked every request and refused none.
    std::vector<std::string> paths;
    // The log holds one JSON object per line, one for each request.
    std::ifstream in(dir.path() / "service.log");
    for (std::string text; std::getline(in, text);) {
        const Json entry = Json::parse(text);
        paths.push_back(entry["path"]);
        EXPECT_EQ(entry["code"], 200) << text;
        for (const auto& check : entry["checks"]) EXPECT_TRUE(check["ok"].get<bool>()) << text;
    }
    const std::string user = "/usercenter/v1/user/";
    // Eight requests stand against nine output lines, because "platform ready" needs no request.
    // The comparison is exact, so a repeated or reordered call fails too.
    EXPECT_EQ(paths, (std::vector<std::string>{user + "registerEx", user + "login", user + "detail", user + "refreshToken",
                                               user + "token", user + "realNameCheck", user + "bindBuid",
                                               "/payment/v1/thirdPayment/wxPay"}));

    // No secret of the story in the platform log (standard error, which the developer log also
    // reaches), the run log or the lines on standard output.
    auto secrets = Secrets();
    // Without this, a module that recorded nothing would let the searches below pass with nothing
    // to search for.
    ASSERT_GE(secrets.size(), 6u) << "the module did not record its secrets";
    // Values known beforehand join the recorded ones: the personal data and password of the story,
    // its order signature, and the keys from kSdkConfig.
    for (const char* fixed : {"pass-Secret-1", "13800000001", "11010519491231002X", "张三", "order-sign-Secret",
                              "hmac-Secret-key", "MDLvPcS7Lhv6ZTFgE7GzHw==", "ZmZmE3SmFAh7UfC0BrStCT=="})
        secrets.push_back(fixed);
    const std::string runLog = ReadFile(dir.path() / "run.log");
    // An empty log would contain no secret either, so it must be shown to have content first.
    ASSERT_FALSE(runLog.empty());
    for (const auto& secret : secrets) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(run.err.find(secret), std::string::npos);
        EXPECT_EQ(runLog.find(secret), std::string::npos);
        for (const auto& shown : UpdateBuild::Lines(run.out, "SdkLogin: ")) EXPECT_EQ(shown.find(secret), std::string::npos);
    }
    // The password is kept only in the protected credential store.
    EXPECT_EQ(ReadFile(dir.path() / "data" / "settings.db").find("pass-Secret-1"), std::string::npos);

    ::kill(service.pid(), SIGTERM);
    // On SIGTERM the service has to end by itself with status 0, not be killed by the signal.
    EXPECT_EQ(service.Wait(30), 0);
}

TEST_F(SdkLoginRunTest, DistributorsChannelLogsInPaysAndLogsOutThroughTheSdk) {
    WriteBuild("Corvel", "http://127.0.0.1:1/");
    const auto run = Run();
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(UpdateBuild::Lines(run.out, "SdkLogin: "),
              (std::vector<std::string>{"SdkLogin: platform ready", "SdkLogin: login uid=501 name=Li", "SdkLogin: paid",
                                        "SdkLogin: logged out"}))
        << run.err;
    const std::string runLog = ReadFile(dir.path() / "run.log");
    // The run log must show each call and its callback. The payment appears with the number of its
    // arguments instead of their values, which keeps the order signature out.
    for (const char* call : {"SDK com.example.varn.VarnSdkCenter.login.(", "SDK com.example.varn.VarnSdkCenter.pay.(13 arguments)",
                             "SDK com.example.varn.VarnSdkCenter.logout.(", "OnVarnSdkCallback message: jsonstr=login code 10010",
                             "OnVarnSdkCallback message: jsonstr=pay code 10010",
                             "OnVarnSdkCallback message: jsonstr=logout code 10010"})
        EXPECT_NE(runLog.find(call), std::string::npos) << call;
    // The calls are known to be in the log by now, so the absence of these values says something
    // about how they were logged.
    for (const char* secret : {"varn-Secret-token", "order-sign-Secret", "0123456789abcdef0123456789abcdef"}) {
        EXPECT_EQ(run.err.find(secret), std::string::npos) << secret;
        EXPECT_EQ(runLog.find(secret), std::string::npos) << secret;
    }
}

// The distributor's SDK that never answers the permission request: the splash waits, as long as it
// takes, and --max-seconds ends the run.
TEST_F(SdkLoginRunTest, ADistributorSdkThatNeverGrantsThePermissionsHoldsTheSplash) {
    WriteBuild("Corvel", "http://127.0.0.1:1/");
    Json build = Json::parse(ReadFile(dir.path() / "build.json"));
    build["distributor"]["answers"] = {{"requestPermissions", nullptr}};
    WriteFile(dir.path() / "build.json", build.dump());
    // Run() is not used because this run is meant to hit its limit, so it gets 3 seconds instead
    // of 120, and it also takes screenshots.
    const auto run = TestSupport::RunHotboot(
        {"run", "--build", (dir.path() / "build.json").string(), "--package", (dir.path() / "package").string(),
         "--data", (dir.path() / "data").string(), "--run-log", (dir.path() / "run.log").string(), "--max-seconds",
         "3", "--screenshots", (dir.path() / "shots").string()});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(run.err.ends_with("hotboot run: stopped after 3 seconds without reaching an end (--max-seconds)\n"))
        << run.err;
    // The version list is fetched only after the splash, so a count of 0 proves that the run was
    // still held there.
    EXPECT_EQ(cdn.RequestCount("/versions.json"), 0) << "scene 1 never opened";
    const std::string runLog = ReadFile(dir.path() / "run.log");
    // The request must have been made; otherwise the run could have stopped earlier for some other
    // reason and still pass the checks around this one.
    EXPECT_NE(runLog.find("SDK com.example.varn.VarnSdkCenter.requestPermissions.("), std::string::npos) << runLog;
    EXPECT_EQ(runLog.find("【系统信息】"), std::string::npos) << "nothing after the permission ran";
    for (const auto& entry : fs::directory_iterator(dir.path() / "shots"))
        EXPECT_EQ(entry.path().filename().string().find("-logo-"), std::string::npos) << entry.path();
}

// Each case spoils one member of a valid build file. The run must refuse it with a single line
// that names the file and the member.
TEST_F(SdkLoginRunTest, AnUnusableAccountOrPlatformSectionEndsTheRunWithOneLine) {
    WriteBuild("Corvel", "http://127.0.0.1:1/");
    const Json good = Json::parse(ReadFile(dir.path() / "build.json"));
    struct Case {
        // A JSON pointer to the member that is replaced, or added if the valid file lacks it.
        const char* pointer;
        Json value;
        std::string line;
    };
    const std::string file = (dir.path() / "build.json").string();
    // The cases cover a number just below its range (0 where 1 is the least), two wrong types, and
    // a member that sdkConfig does not have, for which the message names the section.
    const Case cases[] = {
        {"/distributor/delayFrames", 0,
         "member \"distributor.delayFrames\": expected a whole number of frames from 1 to 600"},
        {"/distributor/AppKey", 5, "member \"distributor.AppKey\": expected a string"},
        {"/makerSdk/deletePassword", Json::array(), "member \"makerSdk.deletePassword\": expected a string"},
        {"/sdkConfig/app_secret", "x", "member \"sdkConfig\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        // Each case starts from the valid file again, so the errors of earlier cases do not add
        // up.
        Json build = good;
        build[Json::json_pointer(c.pointer)] = c.value;
        WriteFile(dir.path() / "build.json", build.dump());
        const auto run = Run();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.starts_with("hotboot run: build file " + file + ": ")) << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

}  // namespace
