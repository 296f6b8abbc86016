/*
 * Checks crash reporting from both ends: logged exceptions kept in memory, and fatal signals that
 * leave a report file behind. A report's text is turned into a JSON document by ReportDocument,
 * and SendPendingReports posts the files waiting in the persistent data directory. Reporter, crash
 * handler and application configuration are static state, so the tests reset them around their
 * work. The signal cases crash in a child process, and the parent reads the file that is left.
 */
#include "sdk/stand_ins/crash_report.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/platform/crash_handler.hpp"
#include "engine/player.hpp"
#include "tests/engine/platform/post_receiver.hpp"
#include "tests/engine/platform/platform_test_support.hpp"

namespace {

using namespace Engine;
using namespace Sdk;
namespace fs = std::filesystem;
using Json = nlohmann::json;

// Sorted because a directory iterator promises no order, and callers compare whole lists or take
// the first name as the oldest.
std::vector<fs::path> FilesIn(const fs::path& directory) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(directory)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Of four logged items one becomes a report: "before" comes ahead of the handler, and LogError is
// no exception.
TEST(CrashReport, RecordsExceptionsOnceItsHandlerIsEnabled) {
    CrashReport::Reset();
    PlatformTest::TempDir dir;
    ApplicationConfig config;
    config.persistentDataPath = dir.path().string();
    Application::Configure(config);
    Debug::SetConsoleEnabled(false);
    Debug::LogException(std::runtime_error("before"));
    CrashReport::EnableExceptionHandler();  // needs Init: nothing happens
    EXPECT_FALSE(CrashReport::exceptionHandlerEnabled());
    EXPECT_FALSE(CrashHandler::installed());
    CrashReport::Init("crash-app", false, "0a1b2c3d4e");
    CrashReport::EnableExceptionHandler();
    // Enabling twice must not record twice: "boom" still gives a single report below.
    CrashReport::EnableExceptionHandler();
    Debug::LogError("an error is no crash");
    Debug::LogException(std::runtime_error("boom"));
    Debug::SetConsoleEnabled(true);
    ASSERT_EQ(CrashReport::reports().size(), 1u);
    EXPECT_EQ(CrashReport::reports()[0].message, "std::runtime_error: boom");
    EXPECT_FALSE(CrashReport::reports()[0].stackTrace.empty());
    EXPECT_EQ(CrashReport::channelId(), "0a1b2c3d4e");
    EXPECT_TRUE(CrashHandler::installed());
    // Reset also takes the signal handler out again, which would otherwise stay in place for the
    // tests that follow in this process.
    CrashReport::Reset();
    EXPECT_FALSE(CrashHandler::installed());
    Application::ResetConfiguration();
}

// The faults a game-code module can take the process down with (unchecked by the sanitizers, as
// such a module is).
[[gnu::noinline, gnu::no_sanitize_undefined]] void DereferenceNull() {
    // volatile keeps the compiler from dropping the store, so the fault really happens.
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}
// noinline gives each of these functions a stack frame of its own; inlined, its name could be
// missing from the symbols that the test searches.
[[gnu::noinline]] void ExecuteTrap() {
    __builtin_trap();
}
[[gnu::noinline]] void Abort() {
    std::abort();
}

struct FatalCase {
    const char* name;
    int signal;
    void (*crash)();
    const char* function;  // the function the first frame lies in
};

class FatalSignal : public ::testing::TestWithParam<FatalCase> {};

// The child installs the handler, logs a little and crashes; the parent reads what it left.
TEST_P(FatalSignal, LeavesOneCompleteReportAndDiesOfTheSignal) {
    const auto& param = GetParam();
    PlatformTest::TempDir dir;
    // The block runs in a child process, so the crash and the installed handler do not touch the
    // parent. A failed Install exits with status 3, which is no death by signal and so fails the
    // expectation.
    EXPECT_EXIT(
        {
            if (!CrashHandler::Install(dir.path().string())) std::_Exit(3);
            CrashHandler::SetVersions("1.2.3", "45");
            for (int i = 1; i <= CrashHandler::kLogLines + 1; ++i)
                CrashHandler::RememberLogLine("line " + std::to_string(i) + (i == 2 ? "\nsplit" : ""));
            param.crash();
        },
        ::testing::KilledBySignal(param.signal), "");

    const auto files = FilesIn(dir.path());
    ASSERT_EQ(files.size(), 1u) << "a temporary file was left, or no report written";
    const auto name = files[0].filename().string();
    EXPECT_TRUE(name.starts_with("crash-") && name.ends_with(".report")) << name;
    const std::string text = ReadText(files[0]);
    EXPECT_TRUE(text.starts_with("hotboot crash report 1\nsignal: " + std::to_string(param.signal) + " " +
                                 param.name + "\n"))
        << text;
    EXPECT_NE(text.find("\napplication version: 1.2.3\nresource version: 45\n"), std::string::npos) << text;
    // The oldest of the 17 lines fell out; a line break inside a line does not start a field.
    EXPECT_EQ(text.find("log: line 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("log: line 2 split\nlog: line 3\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("log: line 17\nend\n")) << text;
    // The faulting address, where the fault has one.
    EXPECT_NE(text.find(param.signal == SIGSEGV   ? "\naddress: 0x0\n"
                        : param.signal == SIGABRT ? "\naddress: none\n"
                                                  : "\naddress: 0x"),
              std::string::npos)
        << text;

    // The frames name the faulting function, in this test program, which has its symbols.
    CrashReport::Reset();
    // The report text holds neither the application id nor the channel id; both come from Init, so
    // it has to precede ReportDocument.
    CrashReport::Init("crash-app", false, "0a1b2c3d4e");
    const auto document = CrashReport::ReportDocument(text);
    ASSERT_TRUE(document) << text;
    const Json sent = Json::parse(*document);
    EXPECT_EQ(sent["appid"], "crash-app");
    EXPECT_EQ(sent["channelId"], "0a1b2c3d4e");
    EXPECT_EQ(sent["signal"], param.signal);
    EXPECT_EQ(sent["signalName"], param.name);
    EXPECT_EQ(sent["applicationVersion"], "1.2.3");
    EXPECT_EQ(sent["resourceVersion"], "45");
    EXPECT_EQ(sent["log"].size(), static_cast<std::size_t>(CrashHandler::kLogLines));
    ASSERT_FALSE(sent["frames"].empty()) << text;
    std::string symbols;
    // Frames without a symbol add "?", so the search below passes if the function is named in at
    // least one frame, whatever frames the handler itself puts above it.
    for (const auto& frame : sent["frames"]) symbols += frame.value("symbol", "?") + "\n";
    EXPECT_NE(symbols.find(param.function), std::string::npos) << symbols;
    // The frame line carries the resolved path of the program and an offset into it, so the link
    // in /proc is resolved before comparing.
    EXPECT_NE(text.find(" " + fs::canonical("/proc/self/exe").string() + " +0x"), std::string::npos) << text;
    CrashReport::Reset();
}

// The signal names double as test name suffixes, which may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal,
                         ::testing::Values(FatalCase{"SIGSEGV", SIGSEGV, DereferenceNull, "DereferenceNull"},
                                           FatalCase{"SIGILL", SIGILL, ExecuteTrap, "ExecuteTrap"},
                                           FatalCase{"SIGABRT", SIGABRT, Abort, "Abort"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CrashReport, OnlyACompleteReportMakesADocument) {
    // Packs the awkward parts into one complete report: an empty version, a module path with a
    // space and a "(deleted)" mark, a frame without a module, and a log line that ends after two
    // bytes of a three-byte UTF-8 character.
    const std::string report =
        "hotboot crash report 1\nsignal: 11 SIGSEGV\naddress: 0x0\ntime: 1700000000\n"
        "application version: 1.0\nresource version: \nframe: 0x10 /memfd:Assembly-Main.dll (deleted) "
        "+0x1139\n"
        "frame: 0x20 ?\nlog: \xe4\xb8\nend\n";
    const auto document = CrashReport::ReportDocument(report);
    ASSERT_TRUE(document);
    const Json sent = Json::parse(*document);
    EXPECT_EQ(sent["time"], 1700000000);
    EXPECT_EQ(sent["frames"][0]["module"], "/memfd:Assembly-Main.dll (deleted)");
    EXPECT_EQ(sent["frames"][0]["offset"], "0x1139");
    EXPECT_FALSE(sent["frames"][0].contains("symbol"));  // the module's file is gone
    // A frame whose place is "?" keeps its address alone, with no module or offset member.
    EXPECT_EQ(sent["frames"][1], (Json{{"address", "0x20"}}));
    EXPECT_EQ(sent["log"].size(), 1u);  // a line cut inside a character is still sent

    // In turn: the closing "end" line cut off (4 characters), the 23 characters of the header line
    // replaced, header and end with no fields between them, and no text at all.
    for (const std::string& broken : {report.substr(0, report.size() - 4), "crash\n" + report.substr(23),
                                      std::string("hotboot crash report 1\nend\n"), std::string()})
        EXPECT_FALSE(CrashReport::ReportDocument(broken)) << broken;
}

// Gives each test an empty report directory and an initialised reporter. The tests put files there
// by hand, so no process has to crash.
class PendingReports : public ::testing::Test {
protected:
    void SetUp() override {
        CrashReport::Reset();
        ApplicationConfig config;
        config.persistentDataPath = dir.path().string();
        Application::Configure(config);
        CrashReport::Init("crash-app", false, "0a1b2c3d4e");
    }
    void TearDown() override {
        CrashReport::Reset();
        Application::ResetConfiguration();
    }
    // Report files named by their process's start, `n` of them, the oldest first.
    void WriteReports(int n) {
        for (int i = 0; i < n; ++i) {
            char name[64];
            // Zero padding makes name order equal age order: the first file is
            // crash-0000000000001000-1.report, the next ends its number in 1001. The time field
            // holds the index, which tells the bodies apart on the server.
            std::snprintf(name, sizeof name, "crash-%016d-1.report", 1000 + i);
            std::ofstream(dir / name)
                << "hotboot crash report 1\nsignal: 11 SIGSEGV\naddress: 0x0\ntime: " << i
                << "\napplication version: 1.0\nresource version: 2\nend\n";
        }
    }
    // Sends (`calls` times over) and runs frames until every post has its answer.
    void Send(const std::string& url, int posts, int calls = 1) {
        Player player{PlayerOptions{.clock = ClockKind::Manual}};
        for (int i = 0; i < calls; ++i) CrashReport::SendPendingReports(url);
        // Refused posts count as answered too, so the same helper serves a server that takes
        // reports and one that does not.
        ASSERT_TRUE(player.RunUntil(
            [posts] { return CrashReport::deliveredCount() + CrashReport::failedCount() == posts; }, 60));
    }

    PlatformTest::TempDir dir;
};

TEST_F(PendingReports, ATakenReportIsDeletedAndTheUnfinishedGoUnsent) {
    WriteReports(2);
    std::ofstream(dir / "crash-0000000000000999-7.report.tmp") << "hotboot crash report 1\nsignal: 11";
    std::ofstream(dir / "crash-0000000000000998-7.report") << "not a report";
    std::ofstream(dir / "settings.json") << "{}";
    PlatformTest::PostReceiver server("/crash");
    Send(server.url(), 2, 2);  // a report in flight is not posted again
    EXPECT_EQ(CrashReport::deliveredCount(), 2);
    std::vector<int> times;
    for (const auto& body : server.bodies()) times.push_back(Json::parse(body)["time"]);
    // Posts may arrive in either order, so only the set of times is compared.
    std::sort(times.begin(), times.end());
    EXPECT_EQ(times, (std::vector<int>{0, 1}));
    // What is no report stays (until newer ones push it out); the half-written one is gone.
    EXPECT_EQ(FilesIn(dir.path()),
              (std::vector<fs::path>{dir / "crash-0000000000000998-7.report", dir / "settings.json"}));
}

TEST_F(PendingReports, ARefusedReportWaitsAndAtMostTenWait) {
    // One report more than may wait, so exactly one has to go.
    WriteReports(CrashReport::kMaxPendingReports + 1);
    PlatformTest::PostReceiver server("/crash", 500);
    Send(server.url(), CrashReport::kMaxPendingReports);
    EXPECT_EQ(CrashReport::failedCount(), CrashReport::kMaxPendingReports);
    const auto files = FilesIn(dir.path());
    ASSERT_EQ(files.size(), static_cast<std::size_t>(CrashReport::kMaxPendingReports));
    // Names start at 1000, so a first file of 1001 shows that the oldest was removed and the newer
    // ones were kept despite the server's 500.
    EXPECT_EQ(files.front().filename(), "crash-0000000000001001-1.report");  // the oldest was dropped

    // No server: they wait as they are.
    CrashReport::SendPendingReports("");
    EXPECT_EQ(FilesIn(dir.path()), files);
}

}  // namespace
