#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/platform/application.hpp"
#include "engine/platform/screen.hpp"
#include "engine/platform/system_info.hpp"
#include "engine/player.hpp"
#include "framework/core/device_info.hpp"
#include "framework/core/invocation.hpp"
#include "framework/locale/language_manager.hpp"
#include "framework/log/bug_reporter.hpp"
#include "framework/log/collect.hpp"
#include "framework/log/log_manager.hpp"
#include "framework/log/rd.hpp"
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
        GameObject()->AddComponent<Framework::Invocation>();
    }
    void TearDown() override {
        BugReporter::Reset();
        Collect::Reset();
        RD::logTime = true;
        Engine::Debug::SetConsoleEnabled(true);
    }
    static Engine::GameObject* GameObject() { return Engine::GameObject::Create("services"); }
    void RunUntilRequests(const std::string& path, int count) {
        player.RunUntil([&] { return server.RequestCount(path) >= count; }, 10.0);
    }
    std::vector<TestSupport::ReceivedRequest> RequestsTo(const std::string& path) const {
        std::vector<TestSupport::ReceivedRequest> out;
        for (auto& r : server.requests())
            if (r.target == path) out.push_back(r);
        return out;
    }

    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual, .manualFrameSeconds = 0.05}};
    TestSupport::FaultServer server;
};
}  // namespace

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

TEST(UploadBodyTest, LengthPrefixedTitleThenThePicture) {
    const std::string title = "!【异常】 a";
    const std::string body = BugReporter::UploadBody(title, {0x89, 'P', 'N', 'G'});
    std::int32_t length = 0;
    std::memcpy(&length, body.data(), 4);  // little-endian on this machine, as on the wire
    EXPECT_EQ(static_cast<unsigned char>(body[0]), title.size());
    EXPECT_EQ(length, static_cast<std::int32_t>(title.size()));
    EXPECT_EQ(body.substr(4, title.size()), title);
    EXPECT_EQ(body.substr(4 + title.size()), std::string("\x89PNG"));
}

TEST_F(BugReporterTest, NothingIsSentBeforeInitialize) {
    Engine::Debug::LogException(std::make_exception_ptr(std::runtime_error("early")));
    RD::Log("text");
    RD::Commit("t", "d");
    player.Advance(1.0);
    EXPECT_EQ(server.RequestCount(), 0);
    EXPECT_FALSE(BugReporter::hasCatchedException());
}

TEST_F(BugReporterTest, CommitSendsTheRunLogAsAReportAndNothingAfterClear) {
    BugReporter::Initialize(server.baseUrl() + "/bug", server.baseUrl() + "/upload");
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
    RD::Commit("again", "");
    player.Advance(0.5);
    EXPECT_EQ(server.RequestCount("/bug"), 1);
    EXPECT_EQ(server.RequestCount("/upload"), 0);  // no screenshot was taken
}

TEST_F(BugReporterTest, TwoExceptionsGiveOneReportAndOneUploadWithTheScreenshot) {
    const std::string dataDir = std::filesystem::temp_directory_path() / ("bugreporter-" + std::to_string(::getpid()));
    Engine::Application::Configure(Engine::ApplicationConfig{.persistentDataPath = dataDir});
    BugReporter::Initialize(server.baseUrl() + "/bug", server.baseUrl() + "/upload");
    Collect::Init(server.baseUrl() + "/collect", "");
    int caught = 0;
    BugReporter::catchedException = [&] { ++caught; };
    Engine::Debug::LogException(std::make_exception_ptr(std::runtime_error("first")));
    Engine::Debug::LogException(std::make_exception_ptr(std::runtime_error("second")));
    EXPECT_EQ(caught, 1);
    player.Advance(0.5);
    player.RunUntil([&] {
        return server.RequestCount("/collect") >= 1 && server.RequestCount("/bug") >= 1 &&
               server.RequestCount("/upload") >= 1;
    }, 10.0);
    player.Advance(0.5);

    EXPECT_EQ(server.RequestCount("/collect"), 1);
    auto reports = RequestsTo("/bug");
    ASSERT_EQ(reports.size(), 1u);
    auto fields = TestSupport::FormFields(reports[0].body);
    EXPECT_EQ(fields["title"].rfind("!【异常】 ", 0), 0u);
    EXPECT_EQ(fields["desc"], "");
    EXPECT_NE(fields["log"].find("【异常】\n" + std::string(RD::Sep) + "\nstd::runtime_error: first"), std::string::npos);
    EXPECT_EQ(fields["log"].find("second"), std::string::npos);

    auto uploads = RequestsTo("/upload");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].method, "PUT");
    const std::string& body = uploads[0].body;
    ASSERT_GT(body.size(), 4u);
    const std::uint32_t length = static_cast<unsigned char>(body[0]) | static_cast<unsigned char>(body[1]) << 8 |
                                 static_cast<unsigned char>(body[2]) << 16 | static_cast<unsigned char>(body[3]) << 24;
    EXPECT_EQ(body.substr(4, length), fields["title"]);
    EXPECT_EQ(body.substr(4 + length, 4), "\x89PNG");
    EXPECT_TRUE(BugReporter::bytes.empty());
    Engine::Application::ResetConfiguration();
    std::filesystem::remove_all(dataDir);
}

TEST_F(BugReporterTest, HeaderOfTheRunLog) {
    LogManager::gameVersion = "2.3.1";
    Framework::Locale::LanguageManager::SetCurrentLanguage(Framework::Locale::LanguageManager::Language::EN_US);
    LogManager::RLogBaseInfo();
    Framework::Locale::LanguageManager::SetCurrentLanguage(Framework::Locale::LanguageManager::Language::NONE);
    LogManager::gameVersion.clear();
    EXPECT_TRUE(RD::logTime);
    const Engine::Rect safe = Engine::Screen::safeArea();
    const std::string sep(RD::Sep);
    EXPECT_EQ(*RD::GetLog(), "【系统信息】\n" + sep + "\n" + Framework::DeviceInfo::GetInfo() + "\n" +
                                 LogManager::RectText(safe.x, safe.y, safe.width, safe.height) + "\n\n\n\n" +
                                 "【游戏信息】\n" + sep + "\n游戏版本：and2.3.1\n语言：en_us\n\n\n\n【日志】\n" + sep + "\n");
    EXPECT_EQ(LogManager::RectText(80, 0, 2320, 1080), "(x:80.00, y:0.00, width:2320.00, height:1080.00)");
}

TEST_F(BugReporterTest, ReportWithAnEmptyTitleAndNoStepsSendsTheRunLogUnchanged) {
    Collect::Init(server.baseUrl() + "/collect", "");
    RD::logTime = false;
    RD::Log("a");
    ASSERT_NE(LogManager::Report("", "ignored"), nullptr);
    RunUntilRequests("/collect", 1);
    auto fields = TestSupport::FormFields(RequestsTo("/collect").at(0).body);
    EXPECT_EQ(fields["log"], "a\n");
    EXPECT_EQ(fields["event_type"], "1");
}
