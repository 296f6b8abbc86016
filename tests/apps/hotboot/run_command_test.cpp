// `hotboot run` as a process against `hotboot serve` on loopback.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "apps/hotboot/run_command.hpp"
#include "engine/bundle/bundle_writer.hpp"
#include "framework/core/util.hpp"
#include "tests/apps/hotboot/update_build.hpp"
#include "tests/support/launcher_package.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using TestSupport::RunProcess;
using TestSupport::WriteFile;

// The release entry that tests serve under a key such as "and1.0.0". Its "appver" equals the build
// file's applicationVersion, and both server addresses point at port 1 on loopback instead of the
// test's own server.
const char* kEntry =
    R"({"api": ["http://127.0.0.1:1/api"], "cdn": ["http://127.0.0.1:1/res"], "resv": 3, "appver": "1.0.0"})";

// A served CDN root, an application package with the demo's signed game code and the build's
// metadata images, a build file with the key of that code, and a data directory; lines 1 to 3 are
// /l1, /l2 and /l3 of the server.
class RunCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.path() / "cdn");
        std::filesystem::create_directories(PlatformFolder());
        server = std::make_unique<TestSupport::BackgroundProcess>(std::vector<std::string>{
            TestSupport::HotbootBinary(), "serve", (dir.path() / "cdn").string(), "--port", "0"});
        base = TestSupport::ServeBase(*server);
        ASSERT_FALSE(base.empty()) << "hotboot serve did not announce its address";
        WriteBuild();
        WriteManifest({});
        TestSupport::CopyLauncherBundle(dir.path() / "package");
        namespace fs = std::filesystem;
        for (const char* name : {"PelcarRenderer.dll", "Assembly-Main.dll"})
            fs::copy_file(fs::path(HOTBOOT_DEMO_CODE_DIR) / name, dir.path() / "package" / name);
        for (const auto& entry : fs::directory_iterator(HOTBOOT_METADATA_DIR))
            fs::copy_file(entry.path(), dir.path() / "package" / entry.path().filename());
    }

    std::filesystem::path PlatformFolder() const { return dir.path() / "package" / Framework::Util::GetPlatformName(); }

    // `extra` is appended to the members; without `withKey` the build file names no signing key.
    void WriteBuild(const std::string& extra = "", bool withKey = true) {
        const std::string key =
            nlohmann::json(TestSupport::ReadFile(HOTBOOT_DEMO_CODE_DIR "/demo_code_key.pub.pem")).dump();
        WriteFile(dir.path() / "build.json",
                  R"({"applicationVersion": "1.0.0", "platform": "Pelcar", "production": true,
                      "runtimeConfiguration": {"platform": "Windows", "assetEnv": "Bundles", "dbFile": "db.bytes",
                                               "updateMethod": "None"},
                      "lines": {"production": [")" +
                      base + "/l1/versions.json\", \"" + base + "/l2/versions.json\", \"" + base +
                      R"(/l3/versions.json"], "test": ["http://127.0.0.1:1/t1", "http://127.0.0.1:1/t2",
                      "http://127.0.0.1:1/t3"]})" +
                      (withKey ? ", \"codeSigningKey\": " + key : std::string()) + ", " +
                      UpdateBuild::kInstantSplash + extra + "}");
    }
    void Serve(int line, const std::string& document) {
        WriteFile(dir.path() / "cdn" / ("l" + std::to_string(line)) / "versions.json", document);
    }
    // The entry scene's bundle in the package, under its stored (MD5) name; `components` is the
    // JSON list of its object's components.
    void WriteEntryScene(const std::string& components = "[]") {
        Engine::BundleSpec spec;
        spec.name = *Framework::Util::GetMd5Hash("loadsencesready");
        const std::string scene = R"({"objects": [{"name": "Ready", "components": )" + components + "}]}";
        spec.scenes.push_back({"Assets/Scenes/Ready.scene", {}, std::vector<std::uint8_t>(scene.begin(), scene.end())});
        std::string error;
        ASSERT_TRUE(Engine::BundleWriter::Write(spec, PlatformFolder() / spec.name, 0, &error)) << error;
        WriteManifest({spec});
    }
    void WriteManifest(const std::vector<Engine::BundleSpec>& specs) {
        std::string error;
        ASSERT_TRUE(Engine::BundleWriter::WriteManifest(specs, Framework::Util::GetManifestFileName(),
                                                        PlatformFolder() / Framework::Util::GetManifestFileName(), 0,
                                                        &error))
            << error;
    }
    TestSupport::ProcessResult Run(std::vector<std::string> extra, std::string package = "") {
        if (package.empty()) package = (dir.path() / "package").string();
        std::vector<std::string> argv = {TestSupport::HotbootBinary(), "run", "--build", (dir.path() / "build.json").string(),
                                         "--package", package, "--data", (dir.path() / "data").string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return RunProcess(argv);
    }

    // The lines asked for, in order, with the time of day (seconds) each was asked at.
    std::vector<std::pair<std::string, double>> LinesAsked(const std::string& err) const {
        std::vector<std::pair<std::string, double>> lines;
        const std::regex pattern(R"(\[(\d+):(\d+):(\d+\.\d+)\] \[info\] version url: (\S+))");
        for (std::sregex_iterator it(err.begin(), err.end(), pattern), end; it != end; ++it) {
            const double seconds = std::stod((*it)[1]) * 3600 + std::stod((*it)[2]) * 60 + std::stod((*it)[3]);
            lines.emplace_back((*it)[4].str().substr(base.size(), 3), seconds);
        }
        return lines;
    }
    static std::vector<std::string> Names(const std::vector<std::pair<std::string, double>>& lines) {
        std::vector<std::string> names;
        for (const auto& line : lines) names.push_back(line.first);
        return names;
    }
    static std::string LastLine(std::string text) {
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text.substr(text.rfind('\n') + 1);
    }
    static int Count(const std::string& text, const std::string& part) {
        int count = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
        return count;
    }

    // Declared before the server so that it is destroyed after it: members go in reverse order,
    // and the served folder has to outlast the object that serves it.
    TestSupport::TempDir dir;
    std::unique_ptr<TestSupport::BackgroundProcess> server;
    std::string base;
};

TEST_F(RunCommandTest, AMissingEntryTriesTheThreeLinesInOrderWithPausesThenAsks) {
    for (int line = 1; line <= 3; ++line) Serve(line, R"({"and1.0.1": )" + std::string(kEntry) + "}");
    const auto result = Run({"--answer", "close"});
    EXPECT_EQ(result.exitCode, 2) << result.err;  // the answer quit
    const auto lines = LinesAsked(result.err);
    ASSERT_EQ(Names(lines), (std::vector<std::string>{"/l1", "/l2", "/l3"})) << result.err;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_GE(lines[i + 1].second - lines[i].second, 0.99) << i;
        EXPECT_LT(lines[i + 1].second - lines[i].second, 10) << i;
    }
    EXPECT_EQ(Count(result.err, "没有符合的版本号：and1.0.0"), 3);
    EXPECT_EQ(result.out,
              "dialog: 更新 | 连接失败，请检查网络设置 | 重试 | 取消\n"
              "question: 连接失败，请检查网络设置 [重试]\nanswer: close\n");
}

TEST_F(RunCommandTest, ARetryContinuesFromTheLineWhereTheLastFetchStopped) {
    // Line 1 is missing (pause, next line); line 2's entry lacks download servers and its two
    // connector addresses bound the attempts, so the second attempt is the last. The retry starts
    // on line 2 and makes both its attempts there at once; one from the first line would ask l1.
    Serve(2, R"({"and1.0.0": {"api": ["a", "b"], "cdn": [], "resv": 3}})");
    const auto result = Run({"--answer", "confirm,close"});
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_EQ(Names(LinesAsked(result.err)), (std::vector<std::string>{"/l1", "/l2", "/l2", "/l2"}))
        << result.err;
    EXPECT_EQ(result.out,
              "dialog: 更新 | 连接失败，请检查网络设置 | 重试 | 取消\n"
              "question: 连接失败，请检查网络设置 [重试]\nanswer: confirm\n"
              "dialog: 更新 | 连接失败，请检查网络设置 | 重试 | 取消\n"
              "question: 连接失败，请检查网络设置 [重试]\nanswer: close\n");
    // Each answer is a tap on the dialog's button, whose click runs it.
    EXPECT_EQ(Count(result.err, "the dialog's confirm button was clicked at "), 1) << result.err;
    EXPECT_EQ(Count(result.err, "the dialog's close button was clicked at "), 1) << result.err;
}

TEST_F(RunCommandTest, AStartReachesTheEntrySceneAndWritesTheRunLog) {
    Serve(1, R"({"and1.0.0": )" + std::string(kEntry) + "}");
    WriteEntryScene();
    const auto log = dir / "run.log";
    const auto result = Run({"--until-entry", "--run-log", log, "--max-seconds", "60"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Questions and their answers go to standard output, so an empty one shows that this start
    // asked nothing.
    EXPECT_EQ(result.out, "");
    // The run log is read back from its file because the checks on standard error alone wouldn't
    // show that the option wrote anything.
    const std::string runLog = TestSupport::ReadFile(log);
    EXPECT_NE(runLog.find("游戏版本：and1.0.0"), std::string::npos);
    EXPECT_NE(runLog.find("version url: " + base + "/l1/versions.json"), std::string::npos);
    EXPECT_EQ(Names(LinesAsked(result.err)), std::vector<std::string>{"/l1"});
}

TEST_F(RunCommandTest, WithoutTheEntrySceneTheLauncherQuitsWithOne) {
    Serve(1, R"({"and1.0.0": )" + std::string(kEntry) + "}");
    // The package still has the empty manifest from SetUp, so the version check succeeds and the
    // start fails only when it comes to open the scene. The message gives the plain bundle name,
    // not the MD5 one.
    const auto result = Run({"--until-entry", "--max-seconds", "60"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("cannot open scene 3 from its bundle loadsencesready"), std::string::npos) << result.err;
}

TEST_F(RunCommandTest, AStalledRunEndsAfterItsTime) {
    // Every line fails and every question is confirmed: the fetch never ends by itself.
    const auto result = Run({"--yes", "--max-seconds", "4"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("stopped after 4 seconds"), std::string::npos) << result.err;
    // At least one confirmed question proves that the run was retrying when the time ran out. The
    // limit of 4 seconds has to leave room for a full round over the three lines, pauses included,
    // before that first question.
    EXPECT_GE(Count(result.out, "answer: confirm"), 1);
}

TEST_F(RunCommandTest, AnUnusableBuildFileIsOneLineAndNothingIsFetched) {
    // Each text breaks one thing and is otherwise complete up to that point, so the expected
    // message can come only from that member. The last one is cut off in the middle of an array
    // and fails in the parser.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"platform": "Pelcar"})", "member \"applicationVersion\": missing"},
        {R"({"applicationVersion": "1.0.0", "platform": 5})", "member \"platform\": expected a string"},
        {R"({"applicationVersion": "1.0.0", "platform": "Nowhere"})", "member \"platform\": unknown channel"},
        {R"({"applicationVersion": "1.0.0", "platform": "Pelcar", "runtimeConfiguration": {"debugable": 1}})",
         "member \"runtimeConfiguration\""},
        {R"({"applicationVersion": "1.0.0", "platform": "Pelcar", "runtimeConfiguration": {},
             "lines": {"production": ["a", "b"], "test": ["a", "b", "c"]}})",
         "member \"lines.production\": expected an array of 3 strings"},
        {"[1", "not valid JSON"},
    };
    for (const auto& [text, problem] : cases) {
        SCOPED_TRACE(text);
        WriteFile(dir.path() / "build.json", text);
        const auto result = Run({});
        EXPECT_EQ(result.exitCode, 1);
        // Exactly one line break means a single message, with no follow-up errors and no log lines
        // from a start that went ahead.
        EXPECT_EQ(Count(result.err, "\n"), 1) << result.err;
        EXPECT_NE(result.err.find("build.json"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(problem), std::string::npos) << result.err;
    }
    // Puts back a valid build file, since the loop above left the broken ones in its place and the
    // next cases must fail for their options alone.
    WriteBuild();
    // An empty package makes Run use the prepared folder, so the first case fails on the device
    // name. The second has a good device but hands over the build file itself as the package.
    for (const auto& [device, package, problem] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"toaster", "", "device toaster"},
             {"phone", dir / "build.json", "is a file; only an Android build"}}) {
        SCOPED_TRACE(problem);
        const auto result = Run({"--device", device}, package);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(problem), std::string::npos) << result.err;
        // The address line is logged for each line asked, so its absence shows that the run
        // stopped before the first request.
        EXPECT_EQ(result.err.find("version url"), std::string::npos) << result.err;
    }

    // An unknown member is milder than the cases above: it gives a warning that names it, and the
    // start still reaches the entry scene.
    WriteBuild(R"(, "colour": "blue")");
    Serve(1, R"({"and1.0.0": )" + std::string(kEntry) + "}");
    WriteEntryScene();
    const auto result = Run({"--until-entry", "--device", "phone"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("warning: build file " + (dir / "build.json") + ": unknown member \"colour\""),
              std::string::npos)
        << result.err;
}

TEST_F(RunCommandTest, GameCodeWrittenInCLoadsWithItsSignatureCheckedAndRunsInTheEntryScene) {
    Serve(1, R"({"and1.0.0": )" + std::string(kEntry) + "}");
    // The component type comes from the game code and not from the framework, so the scene can
    // create it only after Assembly-Main.dll has loaded.
    WriteEntryScene(R"([{"type": "DemoEntry"}])");
    const auto result = Run({"--until-entry", "--max-seconds", "60"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    for (const char* line : {"CodeRuntime: loaded PelcarRenderer.dll", "PelcarRenderer: ready",
                             "CodeRuntime: loaded Assembly-Main.dll", "[HyBridLaunch::LoadGameDll] load finish",
                             "[HyBridLaunch::LoadMetadataForAotAssembly] load Framework.dll",
                             "[HyBridLaunch::LoadMetadataForAotAssembly] finished!"})
        EXPECT_NE(result.err.find(line), std::string::npos) << line << "\n" << result.err;
    // The leading space matches messages of the form "load Assembly-Main.dll failed", so a module
    // or image that was refused can't hide behind the success lines checked above.
    EXPECT_EQ(result.err.find(" failed"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(" ret:"), std::string::npos) << result.err;
    // The main module is C; its component prints one line and quits with 0, which ends a run
    // without --until-entry too.
    EXPECT_EQ(result.out, "Assembly-Main: the game code is running in the entry scene\n");
    // Runs without the option that stops at the entry scene, so the exit code 0 has to come from
    // the component itself and not from the time limit, which ends a run with 1.
    const auto free = Run({"--max-seconds", "60"});
    EXPECT_EQ(free.exitCode, 0) << free.err;
    EXPECT_EQ(free.out, "Assembly-Main: the game code is running in the entry scene\n");
}

TEST_F(RunCommandTest, AGameCodeModuleInCppMayCallTheFrameworksOwnApi) {
    Serve(1, R"({"and1.0.0": )" + std::string(kEntry) + "}");
    WriteEntryScene(R"([{"type": "DemoEntry"}])");
    // The module takes over the file name of the renderer, because the launcher loads modules by
    // name. SetUp has already put a file there, so the copy would fail without the overwrite
    // option. As this is a production build, the module needs a signature that fits the build's
    // key.
    std::filesystem::copy_file(HOTBOOT_FRAMEWORK_USER_MODULE, dir.path() / "package" / "PelcarRenderer.dll",
                               std::filesystem::copy_options::overwrite_existing);
    const auto log = dir / "run.log";
    const auto result = Run({"--until-entry", "--run-log", log, "--max-seconds", "60"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The module reports over two routes: this line on standard error shows that it loaded, and
    // the one in the run log shows that its call into the framework took effect.
    EXPECT_NE(result.err.find("FrameworkUser: ready"), std::string::npos) << result.err;
    EXPECT_NE(TestSupport::ReadFile(log).find("FrameworkUser: written through the framework's run log"),
              std::string::npos);
}

TEST_F(RunCommandTest, AnImageWithoutAValidSignatureIsRefusedAndNamedAndTheEntrySceneStillOpens) {
    Serve(1, R"({"and1.0.0": )" + std::string(kEntry) + "}");
    WriteEntryScene(R"([{"type": "DemoEntry"}])");
    // A copy in the resource directory takes precedence over the package's.
    std::string image = TestSupport::ReadFile(dir.path() / "package" / "Assembly-Main.dll");
    image[image.size() / 2] ^= 0x01;
    WriteFile(dir.path() / "data" / "res" / "Assembly-Main.dll", image);
    const auto tampered = Run({"--until-entry", "--max-seconds", "60"});
    EXPECT_EQ(tampered.exitCode, 1) << tampered.err;
    for (const char* line : {"CodeRuntime: loaded PelcarRenderer.dll",
                             "[HyBridLaunch::LoadGameDll] load Assembly-Main.dll failed",
                             "[error] CodeRuntime: Assembly-Main.dll: the signature does not verify with the trusted key",
                             "[HyBridLaunch::LoadGameDll] load finish",
                             // the entry scene opened, without the game code's component
                             "unknown component type 'DemoEntry' on object 'Ready'"})
        EXPECT_NE(tampered.err.find(line), std::string::npos) << line << "\n" << tampered.err;
    EXPECT_TRUE(LastLine(tampered.err)
                    .starts_with("hotboot run: the entry scene opened, but the game code did not load: "
                                 "Assembly-Main.dll failed"))
        << tampered.err;
    EXPECT_EQ(tampered.out, "");

    // Without a key nothing loads.
    std::filesystem::remove(dir.path() / "data" / "res" / "Assembly-Main.dll");
    WriteBuild("", false);
    const auto keyless = Run({"--until-entry", "--max-seconds", "60"});
    EXPECT_EQ(keyless.exitCode, 1) << keyless.err;
    for (const char* line : {"no \"codeSigningKey\", so no game code will load",
                             "[HyBridLaunch::LoadGameDll] load PelcarRenderer.dll failed",
                             "[HyBridLaunch::LoadGameDll] load Assembly-Main.dll failed",
                             "CodeRuntime: Assembly-Main.dll: no trusted key is set",
                             "unknown component type 'DemoEntry' on object 'Ready'"})
        EXPECT_NE(keyless.err.find(line), std::string::npos) << line << "\n" << keyless.err;

    // A key that is no key is the build file's error, before anything is fetched.
    WriteBuild(R"(, "codeSigningKey": "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n")", false);
    const auto badKey = Run({"--until-entry", "--max-seconds", "60"});
    EXPECT_EQ(badKey.exitCode, 1);
    EXPECT_NE(badKey.err.find("member \"codeSigningKey\": not an Ed25519 public key"), std::string::npos)
        << badKey.err;
    EXPECT_EQ(badKey.err.find("version url"), std::string::npos) << badKey.err;

    // So is a release signing key that is none.
    WriteBuild(R"(, "releaseSigningKey": "not a key")", true);
    const auto badReleaseKey = Run({"--until-entry", "--max-seconds", "60"});
    EXPECT_EQ(badReleaseKey.exitCode, 1);
    EXPECT_NE(badReleaseKey.err.find("member \"releaseSigningKey\": not an Ed25519 public key"), std::string::npos)
        << badReleaseKey.err;
    EXPECT_EQ(badReleaseKey.err.find("version url"), std::string::npos) << badReleaseKey.err;
}

TEST_F(RunCommandTest, OnlyATestBuildMayBeToldToLoadUnsignedGameCode) {
    Serve(1, R"({"and1.0.0": )" + std::string(kEntry) + "}");
    WriteEntryScene(R"([{"type": "DemoEntry"}])");
    // The shared object without its signature trailer.
    std::string image = TestSupport::ReadFile(dir.path() / "package" / "Assembly-Main.dll");
    // Placed in the resource directory, where it wins over the package's signed copy. Taking off
    // the last 72 bytes removes the trailer as a whole, so the message becomes "not a signed
    // module" and not a failed verification.
    WriteFile(dir.path() / "data" / "res" / "Assembly-Main.dll", image.substr(0, image.size() - 72));

    WriteBuild(R"(, "loadUnsignedCode": true)");
    // The build file still says "production": true, so the permission to load unsigned code is
    // reported as ignored and the module is refused.
    const auto production = Run({"--until-entry", "--max-seconds", "60"});
    EXPECT_EQ(production.exitCode, 1) << production.err;
    EXPECT_NE(production.err.find("\"loadUnsignedCode\" is ignored: a production build loads only signed game code"),
              std::string::npos)
        << production.err;
    EXPECT_NE(production.err.find("CodeRuntime: Assembly-Main.dll: not a signed module"), std::string::npos)
        << production.err;

    // A test build ("AppVersion" differs, and names its entry) that reads the same lines.
    std::string testEntry = kEntry;
    testEntry.replace(testEntry.find("\"1.0.0\""), 7, "\"0.9.0\"");  // the test build is up to date
    Serve(1, R"({"and0.9.0": )" + testEntry + "}");
    // Starts from the file written above, so the permission and the key carry over and only the
    // members changed here differ from the refused run.
    auto build = nlohmann::json::parse(TestSupport::ReadFile(dir.path() / "build.json"));
    build["production"] = false;
    build["runtimeConfiguration"]["strings"] = nlohmann::json::parse(R"([{"key": "AppVersion", "val": "0.9.0"}])");
    // With "production" off the run reads the test list, which so far points at port 1, so it is
    // given the served addresses.
    build["lines"]["test"] = build["lines"]["production"];
    WriteFile(dir.path() / "build.json", build.dump());
    const auto test = Run({"--until-entry", "--max-seconds", "60"});
    EXPECT_EQ(test.exitCode, 0) << test.err;
    EXPECT_NE(test.err.find("[warning] CodeRuntime: Assembly-Main.dll is loaded without a valid signature"),
              std::string::npos)
        << test.err;
    EXPECT_EQ(test.out, "Assembly-Main: the game code is running in the entry scene\n");
}

}  // namespace

namespace {

TEST(RunQuestionLineTest, LineBreaksAreWrittenAsTwoCharacters) {
    EXPECT_EQ(Hotboot::QuestionLine("检测到更新（1.5MB），是否下载？\n（建议在wifi环境下下载）", "确定"),
              "question: 检测到更新（1.5MB），是否下载？\\n（建议在wifi环境下下载） [确定]");
    EXPECT_EQ(Hotboot::DialogLine("更新", "a\r\nb", "确定", "取\n消"), "dialog: 更新 | a\\nb | 确定 | 取\\n消");
}

TEST_F(RunCommandTest, ADialogWhoseRaycasterStaysOffCannotBeAnswered) {
    // The launcher bundle's update scene with the dialog's input receiver left unnamed: the dialog
    // shows, but nothing turns it on, so the tap on its close button reaches nothing.
    auto scene = nlohmann::json::parse(TestSupport::ReadFile(HOTBOOT_SOURCE_DIR "/data/launcher/update.scene.json"));
    for (auto& root : scene["objects"])
        for (auto& component : root["components"])
            if (component["type"] == "InitUpdateController") component["fields"].erase("popupRaycaster");
    Engine::BundleSpec spec;
    spec.name = "launcher";
    const std::string text = scene.dump();
    spec.scenes.push_back({"Assets/Scenes/Launcher.unity", {}, std::vector<std::uint8_t>(text.begin(), text.end())});
    // The splash as the launcher bundle has it, without its logos.
    auto splash = nlohmann::json::parse(TestSupport::ReadFile(HOTBOOT_SOURCE_DIR "/data/launcher/splash.scene.json"));
    for (auto& root : splash["objects"])
        for (auto& child : root.value("children", nlohmann::json::array()))
            for (auto& component : child["components"])
                if (component["type"] == "Splash") component["fields"]["logos"] = nlohmann::json::array();
    const std::string splashText = splash.dump();
    spec.scenes.push_back(
        {"Assets/Scenes/Splash.unity", {}, std::vector<std::uint8_t>(splashText.begin(), splashText.end())});
    std::string error;
    ASSERT_TRUE(Engine::BundleWriter::Write(spec, PlatformFolder() / *Framework::Util::GetMd5Hash("launcher"), 0, &error))
        << error;

    const auto result = Run({"--answer", "close", "--max-seconds", "4"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("stopped after 4 seconds"), std::string::npos) << result.err;
    EXPECT_EQ(result.out,
              "dialog: 更新 | 连接失败，请检查网络设置 | 重试 | 取消\n"
              "question: 连接失败，请检查网络设置 [重试]\nanswer: close\n");
    EXPECT_EQ(Count(result.err, "button was clicked"), 0) << result.err;
}

TEST_F(RunCommandTest, APackageWithoutTheLauncherBundleFailsWithOneLine) {
    std::filesystem::remove(PlatformFolder() / *Framework::Util::GetMd5Hash("launcher"));
    Serve(1, R"({"and1.0.0": )" + std::string(kEntry) + "}");
    const auto result = Run({"--until-entry", "--max-seconds", "60"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // Scene 0 is the first built from it.
    const std::string cause = "the splash scene cannot be built: the application package lacks the launcher bundle";
    EXPECT_EQ(Count(result.err, "[error] " + cause), 1) << result.err;
    // The run's last line names it again.
    EXPECT_TRUE(LastLine(result.err).starts_with("hotboot run: the client quit with status 1 before reaching the entry "
                                                 "scene: " + cause))
        << result.err;
    EXPECT_EQ(result.out, "");
}

}  // namespace
