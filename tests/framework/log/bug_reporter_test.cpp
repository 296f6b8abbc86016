/*
 * Runs error reporting from end to end: exceptions, run log entries and direct report calls go in,
 * and the tests read back the HTTP requests that reach a local server. BugReporter sends a form to
 * one address and a title with a screenshot to a second, while Collect posts to its own. Delays
 * pass only as a test advances the manually clocked player, so the timing of the screenshot can be
 * checked between steps. Reporter, collector, run log and platform are static state: the fixture
 * resets the common part, and tests that change more put it back themselves. The title and upload
 * body functions are tested without the fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/platform/application.hpp"
#include "engine/platform/screen.hpp"
#include "engine/platform/system_info.hpp"
#include "engine/player.hpp"
#include "engine/platform/files.hpp"
#include "engine/ui/screen_capture.hpp"
#include "framework/core/device_info.hpp"
#include "framework/core/invocation.hpp"
#include "framework/core/process.hpp"
#include "framework/log/d.hpp"
#include "framework/locale/language_manager.hpp"
#include "framework/log/bug_reporter.hpp"
#include "framework/log/collect.hpp"
#include "framework/log/log_manager.hpp"
#include "framework/log/rd.hpp"
#include "framework/runtime/runtime.hpp"
#include "tests/framework/log/form_fields.hpp"
#include "tests/support/fault_server.hpp"

using Framework::Analytics::Collect;
using Framework::BugReport::BugReporter;
using Framework::Log::LogManager;
using Framework::Log::RD;

namespace {
class BugReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        BugReporter::Reset();
        Collect::Reset();
        RD::Clear();
        Engine::Debug::SetConsoleEnabled(false);
        Framework::InstallRuntime(player);
    }
    void TearDown() override {
        BugReporter::Reset();
        Collect::Reset();
        // Several tests switch the time stamps off to compare log text exactly; restoring the
        // switch here covers them all.
        RD::logTime = true;
        Engine::Debug::SetConsoleEnabled(true);
        // Empty unless UseOwnDataDir was called, so the other tests leave configuration and disk
        // alone.
        if (!dataDir.empty()) {
            Engine::Application::ResetConfiguration();
            std::filesystem::remove_all(dataDir);
        }
    }
    // A persistent-data directory of the test's own, where the screenshot goes.
    void UseOwnDataDir() {
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dataDir = std::filesystem::temp_directory_path() / ("bugreporter-own-" + std::to_string(::getpid()));
        Engine::Application::Configure(Engine::ApplicationConfig{.persistentDataPath = dataDir});
    }
    // Giving up at the time limit is not reported as a failure here, so callers check the exact
    // count or content afterwards. That check also catches surplus requests, which the >= lets
    // through.
    void RunUntilRequests(const std::string& path, int count) {
        player.RunUntil([&] { return server.RequestCount(path) >= count; }, 10.0);
    }
    std::vector<TestSupport::ReceivedRequest> RequestsTo(const std::string& path) const {
        std::vector<TestSupport::ReceivedRequest> out;
        for (auto& r : server.requests())
            if (r.target == path) out.push_back(r);
        return out;
    }

    // Two frames make a tenth of a second, so a test can stop between the reporter's delays.
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual, .manualFrameSeconds = 0.05}};
    TestSupport::FaultServer server;
    std::string dataDir;
};
}  // namespace

// The title comes from the first rule that matches: a source file with its line, then a qualified
// method after a marker, then the time of day. In the first case the text is cut at
// "Assets/Scripts/", and "Login.cs:42)" becomes "Login.cs第42行"; "Other.cs:7)" comes later and is
// not used.
TEST(GenTitleTest, PicksTheFirstProjectFrameOrAQualifiedMethod) {
    struct Case {
        const char* name;
        std::string log;
        std::string title;
    };
    const Case cases[] = {
        {"source line under the script marker",
         "Engine::Player::RunFrame()\nat Game.Login () in Assets/Scripts/Login.cs:42)\nat Other.cs:7)", "Login.cs第42行"},
        {"source line without any marker", "at Net.cs:9) then", "Net.cs第9行"},
        {"source file named in Chinese", "Assets/Scripts/UI/登录.cs:42)", "登录.cs第42行"},
        {"method named in Chinese", "Exception at 游戏.登录 (x)", "游戏.登录"},
        {"not valid UTF-8 before the match", "\xff\xfe at Net.cs:9)", "Net.cs第9行"},
        {"frames before the script marker are cut off", "at Lib.cs:3)\nAssets/Scripts/Login.cs:42)", "Login.cs第42行"},
        {"script markers are tried in their order, not the text's",
         "Assets/SharedScripts/Shared.cs:1)\nAssets/Scripts/Own.cs:2)", "Own.cs第2行"},
        {"title markers are tried in their order, not the text's", "zh_cn A.First (x)\nException B.Second (y)",
         "B.Second"},
        {"no source line: method after the Exception marker",
         "frames\n  Game.Ui.Open (Int32 id)\nException thrown at Game.Net.Send (x)", "Game.Net.Send"},
        {"no source line: method after a language marker", "zh_cn Framework.Locale.Apply (x)", "Framework.Locale.Apply"},
    };
    for (const auto& c : cases) EXPECT_EQ(BugReporter::GenTitle(c.log), c.title) << c.name;
    const std::string fallback = BugReporter::GenTitle("nothing to see");  // the time, HH:mm:ss
    ASSERT_EQ(fallback.size(), 8u);
    EXPECT_EQ(fallback[2], ':');
    // A long run of word characters with no match must end in the fallback, not exhaust the stack.
    const std::string run = "Exception " + std::string(100000, 'a');
    EXPECT_EQ(BugReporter::GenTitle(run).size(), 8u);
}

// The prefix counts bytes, not characters. This title has 7 characters but 15 bytes in UTF-8, four
// of them taking 3 bytes each, so the picture starts at byte 4 + 15 = 19.
TEST(UploadBodyTest, LengthPrefixedTitleThenThePicture) {
    const std::string title = "!【异常】 a";
    const std::string body = BugReporter::UploadBody(title, {0x89, 'P', 'N', 'G'});
    std::int32_t length = 0;
    std::memcpy(&length, body.data(), 4);  // little-endian on this machine, as on the wire
    // The first byte alone equals the size only because the title is shorter than 256 bytes.
    EXPECT_EQ(static_cast<unsigned char>(body[0]), title.size());
    EXPECT_EQ(length, static_cast<std::int32_t>(title.size()));
    EXPECT_EQ(body.substr(4, title.size()), title);
    EXPECT_EQ(body.substr(4 + title.size()), std::string("\x89PNG"));
}

TEST_F(BugReporterTest, NothingIsSentBeforeInitialize) {
    BugReporter::Initialize("", server.baseUrl() + "/upload");  // no report address: stays uninitialised
    Engine::Debug::LogException(std::make_exception_ptr(std::runtime_error("early")));
    RD::Log("text");
    RD::Commit("t", "d");
    // Gives a wrongly queued request a second to show up before the count is checked.
    player.Advance(1.0);
    EXPECT_EQ(server.RequestCount(), 0);
    EXPECT_FALSE(BugReporter::hasCatchedException());
}

TEST_F(BugReporterTest, CommitSendsTheRunLogAsAReportAndNothingAfterClear) {
    BugReporter::Initialize(server.baseUrl() + "/bug", server.baseUrl() + "/upload");
    // With stamps on, the log field would contain the time and could not be compared as a whole.
    RD::logTime = false;
    RD::Log("step one");
    RD::Commit("my title", "my desc");
    RunUntilRequests("/bug", 1);
    auto reports = RequestsTo("/bug");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(TestSupport::FormFields(reports[0].body),
              (std::map<std::string, std::string>{
                  {"title", "my title"},
                  {"desc", "my desc"},
                  {"log", "【操作日志】\n" + std::string(RD::Sep) + "\nstep one\n"}}));
    RD::Clear();
    // The run log is empty now, so this commit must send nothing even though it has a title; the
    // count stays at 1.
    RD::Commit("again", "");
    player.Advance(0.5);
    EXPECT_EQ(server.RequestCount("/bug"), 1);
    EXPECT_EQ(server.RequestCount("/upload"), 0);  // no screenshot was taken
}

TEST_F(BugReporterTest, TwoExceptionsGiveOneReportAndOneUploadWithTheScreenshot) {
    // Hides the fixture's member, which stays empty, so TearDown skips the directory and the test
    // removes it at its end.
    const std::string dataDir = std::filesystem::temp_directory_path() / ("bugreporter-" + std::to_string(::getpid()));
    Engine::Application::Configure(Engine::ApplicationConfig{.persistentDataPath = dataDir});
    BugReporter::Initialize(server.baseUrl() + "/bug", server.baseUrl() + "/upload");
    Collect::Init(server.baseUrl() + "/collect", "");
    int caught = 0;
    BugReporter::catchedException = [&caught] {
        // The increment below still uses the capture after the callback has been cleared, so the
        // reporter must keep the callable alive until it returns.
        BugReporter::catchedException = {};  // a one-shot callback that drops itself
        ++caught;
    };
    Engine::Debug::LogException(std::make_exception_ptr(std::runtime_error("first")));
    Engine::Debug::LogException(std::make_exception_ptr(std::runtime_error("second")));
    // The second exception is not announced, just as it gets no report of its own further down.
    EXPECT_EQ(caught, 1);
    player.Advance(0.5);
    player.RunUntil([&] {
        return server.RequestCount("/collect") >= 1 && server.RequestCount("/bug") >= 1 &&
               server.RequestCount("/upload") >= 1;
    }, 10.0);
    // Waiting stops at the first request of each kind; this extra time lets a second one arrive
    // and fail the exact counts.
    player.Advance(0.5);

    EXPECT_EQ(server.RequestCount("/collect"), 1);
    auto reports = RequestsTo("/bug");
    ASSERT_EQ(reports.size(), 1u);
    auto fields = TestSupport::FormFields(reports[0].body);
    // rfind with position 0 tests for a prefix. The rest of the title depends on the stack trace,
    // so it is left open.
    EXPECT_EQ(fields["title"].rfind("!【异常】 ", 0), 0u);
    EXPECT_EQ(fields["desc"], "");
    EXPECT_NE(fields["log"].find("【异常】\n" + std::string(RD::Sep) + "\nstd::runtime_error: first"), std::string::npos);
    EXPECT_EQ(fields["log"].find("second"), std::string::npos);

    auto uploads = RequestsTo("/upload");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].method, "PUT");
    const std::string& body = uploads[0].body;
    ASSERT_GT(body.size(), 4u);
    // Put together byte by byte, lowest first, so the result does not depend on the byte order of
    // the machine.
    const std::uint32_t length = static_cast<unsigned char>(body[0]) | static_cast<unsigned char>(body[1]) << 8 |
                                 static_cast<unsigned char>(body[2]) << 16 | static_cast<unsigned char>(body[3]) << 24;
    // Report and upload carry the same title, which is what ties the picture to its report.
    EXPECT_EQ(body.substr(4, length), fields["title"]);
    EXPECT_EQ(body.substr(4 + length, 4), "\x89PNG");
    // The picture is let go once it has been handed to the upload.
    EXPECT_TRUE(BugReporter::bytes.empty());
    Engine::Application::ResetConfiguration();
    std::filesystem::remove_all(dataDir);
}

TEST_F(BugReporterTest, HeaderOfTheRunLog) {
    LogManager::gameVersion = "2.3.1";
    Framework::Locale::LanguageManager::SetCurrentLanguage(Framework::Locale::LanguageManager::Language::EN_US);
    LogManager::RLogBaseInfo();
    // Language and version are static and not covered by the fixture, so both are put back before
    // the checks.
    Framework::Locale::LanguageManager::SetCurrentLanguage(Framework::Locale::LanguageManager::Language::NONE);
    LogManager::gameVersion.reset();
    // The switch is on, yet the expected header has no stamps: the header is written unstamped and
    // the switch is left as it was.
    EXPECT_TRUE(RD::logTime);
    const Engine::Rect safe = Engine::Screen::safeArea();
    const std::string sep(RD::Sep);
    // The device text and safe area are read from the running system, so the comparison holds on
    // whatever screen the test gets.
    EXPECT_EQ(*RD::GetLog(), "【系统信息】\n" + sep + "\n" + Framework::DeviceInfo::GetInfo() + "\n" +
                                 LogManager::RectText(safe.x, safe.y, safe.width, safe.height) + "\n\n\n\n" +
                                 "【游戏信息】\n" + sep + "\n游戏版本：and2.3.1\n语言：en_us\n\n\n\n【日志】\n" + sep + "\n");
    // Numbers are written with two decimals, whole ones included.
    EXPECT_EQ(LogManager::RectText(80, 0, 2320, 1080), "(x:80.00, y:0.00, width:2320.00, height:1080.00)");
}

TEST_F(BugReporterTest, ReportWithAnEmptyTitleAndNoStepsSendsTheRunLogUnchanged) {
    Collect::Init(server.baseUrl() + "/collect", "");
    RD::logTime = false;
    RD::Log("a");
    // With an empty title the description is dropped too: "ignored" must not appear in the log
    // that is sent.
    ASSERT_NE(LogManager::Report("", "ignored"), nullptr);
    RunUntilRequests("/collect", 1);
    auto fields = TestSupport::FormFields(RequestsTo("/collect").at(0).body);
    EXPECT_EQ(fields["log"], "a\n");
    EXPECT_EQ(fields["event_type"], "1");
}

TEST_F(BugReporterTest, TheScreenshotIsReadATenthAfterTheExceptionAndUploadedTwoTenthsAfter) {
    UseOwnDataDir();
    BugReporter::Initialize(server.baseUrl() + "/bug", server.baseUrl() + "/upload");
    player.RunFrames(1);
    Engine::Debug::LogException(std::make_exception_ptr(std::runtime_error("boom")));
    // The file is there before the next frame runs, so the capture happens inside LogException;
    // only reading it back is delayed.
    EXPECT_TRUE(std::filesystem::exists(BugReporter::tmpFilePath()));
    // The checks fall halfway between the deadlines: 0.05 s is before the read at 0.1 s, 0.15 s
    // lies between read and upload, and 0.25 s is after the upload at 0.2 s.
    player.Advance(0.05);
    EXPECT_TRUE(BugReporter::bytes.empty()) << "read before 0.1 s";
    player.Advance(0.1);
    ASSERT_FALSE(BugReporter::bytes.empty()) << "not read by 0.15 s";
    // 0x89 is the first byte of the PNG signature.
    EXPECT_EQ(BugReporter::bytes[0], 0x89);  // still waiting for the upload
    player.Advance(0.1);
    EXPECT_TRUE(BugReporter::bytes.empty()) << "not uploaded by 0.25 s";
    // The report and the upload travel separately: either may arrive first.
    RunUntilRequests("/upload", 1);
    RunUntilRequests("/bug", 1);
    EXPECT_EQ(server.RequestCount("/bug"), 1);
    EXPECT_EQ(server.RequestCount("/upload"), 1);
}

TEST_F(BugReporterTest, AFailedCaptureUploadsNoPictureNotEvenAnOldOne) {
    UseOwnDataDir();
    BugReporter::Initialize(server.baseUrl() + "/bug", server.baseUrl() + "/upload");
    // Leaves a file where the screenshot would go, so a reporter that only looked for the file
    // would send this stale one.
    ASSERT_TRUE(Engine::Files::WriteAllText(BugReporter::tmpFilePath(), "picture of an earlier run"));
    // Throwing while the frame is painted makes the capture itself fail.
    Engine::Connection painter = Engine::ScreenCapture::AddPainter([](Engine::Framebuffer&) { throw std::runtime_error("no GPU"); });
    player.RunFrames(1);
    Engine::Debug::LogException(std::make_exception_ptr(std::runtime_error("boom")));
    // The capture has already been tried by now, so the painter can go before the frames below
    // run.
    painter.Disconnect();
    player.Advance(0.15);
    EXPECT_TRUE(BugReporter::bytes.empty()) << "an old picture was read";
    // Brings the total to 0.35 s, well past the upload time of 0.2 s.
    player.Advance(0.2);
    RunUntilRequests("/bug", 1);
    EXPECT_EQ(server.RequestCount("/bug"), 1);
    // The report goes out without a picture, so a failed capture costs only the upload.
    EXPECT_EQ(server.RequestCount("/upload"), 0);
}

TEST_F(BugReporterTest, InsideTheEditorNoChannelReportsAnException) {
    const Engine::RuntimePlatform before = Engine::Application::platform();
    for (auto editor : {Engine::RuntimePlatform::WindowsEditor, Engine::RuntimePlatform::OSXEditor,
                        Engine::RuntimePlatform::LinuxEditor}) {
        // A fresh start for each editor platform, so a flag set in one round can't affect the
        // next.
        BugReporter::Reset();
        Collect::Reset();
        Engine::Application::SetPlatform(editor);
        BugReporter::Initialize(server.baseUrl() + "/bug", server.baseUrl() + "/upload");
        Collect::Init(server.baseUrl() + "/collect", "");
        Engine::Debug::LogException(std::make_exception_ptr(std::runtime_error("in the editor")));
        EXPECT_FALSE(BugReporter::hasCatchedException()) << Engine::ToString(editor);
        EXPECT_FALSE(Collect::hasReceived()) << Engine::ToString(editor);
    }
    // The platform is static and not restored by TearDown; the loop uses only EXPECT checks, so
    // this line is reached even when one fails.
    Engine::Application::SetPlatform(before);
    player.Advance(0.5);
    EXPECT_EQ(server.RequestCount(), 0);
}

TEST_F(BugReporterTest, ReportWithRunningStepsAddsTheirDumpUnstampedBetweenSeparators) {
    auto* host = Engine::GameObject::Create("process");
    // The component is added while the object is inactive, so debug is already set when the object
    // becomes active.
    host->SetActive(false);
    auto* process = host->AddComponent<Framework::Process>();
    process->debug = true;
    host->SetActive(true);
    Collect::Init(server.baseUrl() + "/collect", "");
    Framework::Process::Processing(3);
    Framework::Process::Processing(4);
    // Step 3 is left running and step 4 done, so each of the two dumps below has exactly one step
    // to begin with.
    Framework::Process::Done(4);
    const std::string sep(RD::Sep);
    // Both settings are tried, because a Report that simply switched the stamps on afterwards
    // would pass the first round alone.
    for (bool stamped : {true, false}) {
        RD::Clear();
        RD::logTime = stamped;
        ASSERT_NE(LogManager::Report("t", "d"), nullptr);
        EXPECT_EQ(RD::logTime, stamped) << "time stamps not restored";
        const std::string log = *RD::GetLog();
        const std::string running = *Framework::Process::GetProcessStackTraces();
        const std::string done = *Framework::Process::GetDoneStackTraces();
        // The leading "3" is the running step; the dumps of running and finished steps follow,
        // with a separator line after each part.
        EXPECT_EQ(log, "3\n" + sep + "\n" + running + "\n" + sep + "\n" + done + "\n" + sep + "\n");
        EXPECT_EQ(running.rfind("【3】\n", 0), 0u) << running;
        EXPECT_EQ(done.rfind("【4】\n", 0), 0u) << done;
    }
    RunUntilRequests("/collect", 2);
    // Both requests can be compared with the log of the last round, because the two rounds write
    // the same unstamped text.
    for (const auto& request : RequestsTo("/collect"))
        EXPECT_EQ(TestSupport::FormFields(request.body)["log"], *RD::GetLog());
    // The steps are static state, so none may be left running for later tests.
    Framework::Process::DoneAll();
    Engine::Object::DestroyImmediate(host);
}

TEST_F(BugReporterTest, LogManagerWritesAnErrorToTheDeveloperLogAndALineToTheRunLog) {
    std::vector<std::pair<Engine::LogType, std::optional<std::string>>> received;
    Framework::Log::D::enable = true;
    Framework::Log::D::logHandler = [&](Engine::LogType type, const std::optional<std::string>& text) {
        received.emplace_back(type, text);
    };
    RD::logTime = false;
    LogManager::Log("plain");
    LogManager::LogFormat("{0}/{1}", 3, std::string("x"));
    // Switched off before the checks, and the handler with it, since it refers to the local list.
    Framework::Log::D::enable = false;
    Framework::Log::D::logHandler = {};
    using Entry = std::pair<Engine::LogType, std::optional<std::string>>;
    // Even a plain Log reaches the handler as an error. "{0}/{1}" with 3 and "x" gives "3/x".
    EXPECT_EQ(received, (std::vector<Entry>{{Engine::LogType::Error, "plain"}, {Engine::LogType::Error, "3/x"}}));
    EXPECT_EQ(RD::GetLog(), "plain\n3/x\n");
}

TEST_F(BugReporterTest, TheExceptionReportIsTitledAfterTheFirstProjectFrame) {
    // An empty upload address does not stop the reporter from starting, unlike an empty report
    // address.
    BugReporter::Initialize(server.baseUrl() + "/bug", "");
    // Called directly so that the stack text is fixed. The engine frame on the first line has no
    // source line, so the title comes from "Login.cs:42)" behind the script marker.
    BugReporter::OnLogMessage("NullReferenceException", "Engine::Player::RunFrame()\nGame.Login.Start () (at Assets/Scripts/Login.cs:42)\n",
                              Engine::LogType::Exception);
    // The title is ready as soon as the message is handled, before the request has arrived.
    EXPECT_EQ(BugReporter::title(), "!【异常】 Login.cs第42行");
    RunUntilRequests("/bug", 1);
    EXPECT_EQ(TestSupport::FormFields(RequestsTo("/bug").at(0).body)["title"], "!【异常】 Login.cs第42行");
}
