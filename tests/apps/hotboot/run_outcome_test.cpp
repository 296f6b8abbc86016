// How `hotboot run` ends and what it says on the way, run as a process: the retries that --yes and
// --answer may confirm, the closing line, the warnings before a run, the log options and the
// watchdog of --max-seconds.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "framework/core/util.hpp"
#include "tests/apps/hotboot/update_build.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/launcher_package.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using TestSupport::ReadFile;
using TestSupport::RunProcess;
using TestSupport::WriteFile;
namespace fs = std::filesystem;

using UpdateBuild::ManualClock;

// Works on a copy, from which it strips the line breaks at the end: "a\nb\n\n" gives "b". Without
// any line break left rfind returns npos, and npos + 1 is 0, so the whole text is the last line;
// empty text stays empty.
std::string LastLine(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

// Counts matches that do not overlap, since the search goes on after the end of the last one.
// `part` must not be empty: the search would find the same place for ever.
int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

struct TerminalRun {
    // Stays -1 when the fork fails or the child is ended by a signal, so it cannot be taken for an
    // exit status.
    int exitCode = -1;
    std::string output;  // standard output and error as the terminal got them
};

// Runs `argv` with its standard input, output and error on a new pseudo-terminal, as a person in a
// terminal runs it, typing the next of `typed` each time the run asks for an answer. NO_COLOR is
// set for it when `noColour`. Killed after two minutes, a stall guard.
TerminalRun RunOnTerminal(const std::vector<std::string>& argv, bool noColour,
                          const std::vector<std::string>& typed = {}) {
    // Everything the child needs is made before the fork: the test's own threads may hold locks.
    std::vector<std::string> environment;
    // Any NO_COLOR of the surrounding environment is left out, so that `noColour` alone decides
    // whether the child sees it.
    for (char** entry = environ; *entry; ++entry)
        if (!std::string_view(*entry).starts_with("NO_COLOR=")) environment.emplace_back(*entry);
    if (noColour) environment.emplace_back("NO_COLOR=1");
    // These arrays point into `argv` and `environment`, so neither may change from here to the
    // execve. Both end in a null pointer, as execve demands, and it takes the path in args[0] as
    // it stands, without a search in PATH.
    std::vector<char*> args, env;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    for (const auto& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    // Between fork and execve the child does nothing else. If execve fails, _exit ends it with 127
    // without running the exit handlers it shares with the test process.
    if (pid == 0) {
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }
    TerminalRun run;
    if (pid < 0) return run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // The number of answers typed so far, and so the index of the next one.
    std::size_t answered = 0;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{master, POLLIN, 0};
        // Waking every 200 ms lets the loop look at the deadline even when the child prints
        // nothing.
        if (::poll(&ready, 1, 200) <= 0) continue;
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // the child has gone (EIO)
        run.output.append(buffer, static_cast<std::size_t>(n));
        // An answer is typed once its prompt has appeared: with one answer given and one prompt
        // seen, 1 > 1 is false and the loop waits for the second prompt. Counting in the whole
        // output also finds a prompt that was split between two reads, and the loop handles
        // several prompts in one read.
        while (answered < typed.size() &&
               Count(run.output, "answer [confirm/close]: ") > static_cast<int>(answered)) {
            const std::string line = typed[answered++] + "\n";
            if (::write(master, line.data(), line.size()) < 0) break;
        }
    }
    int status = 0;
    // The kill must come before waitpid, which would otherwise wait for a stalled child without
    // end. A killed child has not exited by itself, so exitCode stays -1.
    if (std::chrono::steady_clock::now() >= deadline) ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ::close(master);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

// A first release installed from its archive, then a second one that changes the three files of
// its two packages (base/a.bin, base/x.bin, og/g.bin: 6000 bytes), both published for the fault
// server, which serves them with "versions.json"; a package with the entry scene and the demo's
// signed game code; a build file reading the server. A run fetches the three files.
class RunOutcomeTest : public ::testing::Test {
protected:
    // The order matters: release 1 is published and installed before the content changes and
    // release 2 is published. Each test thus starts with release 1 on the client and release 2
    // waiting on the server.
    void SetUp() override {
        WriteContent('1');
        UpdateBuild::WriteClient(dir.path(), server.baseUrl());
        // Copied before the first Publish and Run, since both are given the package folder.
        for (const auto& entry : fs::directory_iterator(HOTBOOT_METADATA_DIR))
            fs::copy_file(entry.path(), package() / entry.path().filename());
        Publish({"--resv", "1", "--zip", "1"});
        const auto installed = Run({"--yes"});
        ASSERT_EQ(installed.exitCode, 0) << installed.err;
        WriteContent('2');
        Publish({"--resv", "2", "--previous", (dir.path() / "cdn").string()});
    }

    // The release is the last byte of each file, so a new release changes the contents but not the
    // sizes: 3001 + 2001 + 1001 = 6003 bytes, which the closing line reports as 6 KB.
    void WriteContent(char release) {
        WriteFile(dir.path() / "content" / "base" / "a.bin", std::string(3000, 'a') + release);
        WriteFile(dir.path() / "content" / "base" / "x.bin", std::string(2000, 'x') + release);
        WriteFile(dir.path() / "content" / "og" / "g.bin", std::string(1000, 'g') + release);
    }
    // The tree on disk is not served directly: after publishing, its files are handed to the fault
    // server, cdn/2/x.bin as "/2/x.bin". A release therefore becomes visible to the client only
    // through this loop, which also hands over the new "versions.json".
    void Publish(std::vector<std::string> extra) {
        std::vector<std::string> argv = {TestSupport::HotbootBinary(), "publish", (dir.path() / "content").string(),
                                         "--out", (dir.path() / "cdn").string(), "--version", "1.0.0",
                                         "--base", server.baseUrl(), "--package", package().string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        const auto published = RunProcess(argv);
        ASSERT_EQ(published.exitCode, 0) << published.err;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "cdn"))
            if (entry.is_regular_file())
                server.AddFile("/" + fs::relative(entry.path(), dir.path() / "cdn").generic_string(),
                               ReadFile(entry.path()));
    }

    fs::path package() const { return dir.path() / "package"; }
    // The build file with `from` replaced by `to`.
    void EditBuild(const std::string& from, const std::string& to) {
        std::string build = ReadFile(dir.path() / "build.json");
        const auto at = build.find(from);
        // Fails when the text is no longer in the build file; otherwise the test would go on with
        // a configuration that it had not changed. The first match is the one replaced.
        ASSERT_NE(at, std::string::npos) << from;
        build.replace(at, from.size(), to);
        WriteFile(dir.path() / "build.json", build);
    }
    // Separate from Run because the terminal and the signal tests start the same command in their
    // own ways. `extra` goes after the common options.
    std::vector<std::string> RunArgs(const std::vector<std::string>& extra) const {
        std::vector<std::string> argv = {TestSupport::HotbootBinary(), "run", "--build", (dir.path() / "build.json").string(),
                                         "--package", package().string(), "--data", (dir.path() / "data").string(),
                                         "--until-entry", "--max-seconds", "120"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }
    TestSupport::ProcessResult Run(const std::vector<std::string>& extra) { return RunProcess(RunArgs(extra)); }

    TestSupport::TempDir dir;
    TestSupport::FaultServer server;
};

TEST_F(RunOutcomeTest, AFileThatKeepsFailingIsRetriedThreeTimesWithBackoffThenNamedInTheLastLine) {
    // The rule has no limit on the number of failures, so each try gets a 404. It is set after the
    // install in SetUp, which fetched from release 1.
    server.SetFault("/2/x.bin", TestSupport::FaultRule::Status(404));
    // Not used by name: what counts is that it is alive during Run, so that the waits between
    // retries pass on the manual clock and not in real time. It has to be declared before the run
    // starts.
    const ManualClock clock;
    const auto run = Run({"--yes"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // Four tries are the first one and three retries.
    EXPECT_EQ(LastLine(run.err), "hotboot run: cannot download base/x.bin from " + server.baseUrl() +
                                     "/2/x.bin: HTTP 404 (4 tries)")
        << run.err;
    const std::string cause = "cannot download base/x.bin from " + server.baseUrl() + "/2/x.bin: HTTP 404";
    // The wait doubles from 1 to 2 to 4 seconds. The line break after the cause makes sure that
    // nothing follows it on the line.
    for (const char* retry : {"retry 1 of 3 in 1 s: ", "retry 2 of 3 in 2 s: ", "retry 3 of 3 in 4 s: "})
        EXPECT_EQ(Count(run.err, "hotboot run: " + std::string(retry) + cause + "\n"), 1) << retry << run.err;
    // The dialog comes after each of the four failures; the first three are confirmed and the
    // fourth meets the limit.
    EXPECT_EQ(Count(run.out, "question: 下载失败，请稍后再试 [重试]"), 4) << run.out;
    EXPECT_EQ(server.RequestCount("/2/x.bin"), 4);
}

TEST_F(RunOutcomeTest, RetriesWaitOnTheRunsClockAndAFileThatComesBackEndsTheRunWell) {
    // Three failures, then the file: the three waits (1 + 2 + 4 s) pass on the manual clock
    // before the entry scene.
    server.SetFault("/2/x.bin", TestSupport::FaultRule::Status(404, "", 3));
    const ManualClock clock;
    const auto run = Run({"--yes"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::smatch closing;
    // Needs a name of its own: the match results point into this string and are read further down.
    const std::string last = LastLine(run.err);
    ASSERT_TRUE(std::regex_match(last, closing,
                                 std::regex(R"(hotboot run: entry scene reached in ([0-9]+\.[0-9]{2}) s \(fetched 3 files, 6 KB\))")))
        << run.err;
    // 1 + 2 + 4 = 7 seconds of waiting are part of the time reported, which shows that the closing
    // line measures on the same clock as the waits. The test is "at least" because the run itself
    // takes time too.
    EXPECT_GE(std::stod(closing[1]), 7.0) << last;
    EXPECT_EQ(Count(run.err, "hotboot run: retry "), 3) << run.err;
}

TEST_F(RunOutcomeTest, TheRetryLimitIsAnOptionAndAnAnswerListIsBoundToo) {
    server.SetFault("/2/x.bin", TestSupport::FaultRule::Status(404));
    const ManualClock clock;
    const auto none = Run({"--yes", "--retries", "0"});
    EXPECT_EQ(none.exitCode, 1) << none.err;
    // With no retries the first failure ends the run, and the line uses the singular "1 try".
    EXPECT_TRUE(LastLine(none.err).ends_with("/2/x.bin: HTTP 404 (1 try)")) << none.err;
    EXPECT_EQ(Count(none.err, "hotboot run: retry "), 0);

    // One confirm goes to the update's question and one to the single retry. The other answers in
    // the list are not used up, because the limit ends the run first.
    const auto listed = Run({"--answer", "confirm,confirm,confirm,confirm,confirm", "--retries", "1"});
    EXPECT_EQ(listed.exitCode, 1) << listed.err;
    EXPECT_TRUE(LastLine(listed.err).ends_with("/2/x.bin: HTTP 404 (2 tries)")) << listed.err;
}

TEST_F(RunOutcomeTest, AnEntryWithoutApiEndsInOneLineInsteadOfEndlessDialogs) {
    // Replaces the file that Publish handed to the server. The entry keeps its other members, so
    // the missing "api" is what the client refuses.
    server.AddFile("/versions.json", R"({"and1.0.0": {"cdn": [")" + server.baseUrl() + R"("], "resv": 1,
                                                      "appver": "1.0.0"}})");
    const ManualClock clock;
    const auto run = Run({"--yes"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(LastLine(run.err), "hotboot run: cannot read the remote configuration from " + server.baseUrl() +
                                     "/versions.json: entry \"and1.0.0\" is refused: member \"api\": expected at "
                                     "least one connector address (4 tries)")
        << run.err;
    // The limit holds for reading the configuration as it does for a file: one try and three
    // retries give four dialogs. The question about the update is not among them, as the run does
    // not get that far.
    EXPECT_EQ(Count(run.out, "question: "), 4) << run.out;
}

TEST_F(RunOutcomeTest, ASuccessfulStartEndsInOneLineWithItsFiguresAndNoErrors) {
    const auto run = Run({"--yes"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Three files are fetched, 6003 bytes in total. The time is matched by its form alone, since
    // it differs from run to run.
    EXPECT_TRUE(std::regex_match(LastLine(run.err),
                                 std::regex(R"(hotboot run: entry scene reached in [0-9]+\.[0-9]{2} s \(fetched 3 files, 6 KB\))")))
        << run.err;
    EXPECT_EQ(Count(run.err, "[error]"), 0) << run.err;
    // These are the command's own warnings about a configuration. Lines that the client logs as
    // "[warning]" are another matter and are not counted here.
    EXPECT_EQ(Count(run.err, "hotboot run: warning: "), 0) << run.err;
}

TEST_F(RunOutcomeTest, ConfigurationsThatCannotLeadAnywhereAreWarnedOf) {
    struct Case {
        const char* from;
        const char* to;
        const char* warning;
    };
    // The first edit removes "assetEnv" together with its comma, which keeps the file valid JSON.
    // The second renames a key, so the build file's "1.0" no longer applies and the warning names
    // "2.3", with which "1.0.0" does not begin.
    const std::vector<Case> cases = {
        {R"("assetEnv": "Bundles", )", "",
         "runtime configuration \"assetEnv\" is not \"Bundles\", so no resource update runs"},
        {R"({"key": "zipAppVersionPrefix", "val": "1.0"})", R"({"key": "other", "val": "1.0"})",
         "the application version \"1.0.0\" does not begin with \"zipAppVersionPrefix\" \"2.3\""},
    };
    const std::string original = ReadFile(dir.path() / "build.json");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        // Each case starts from the unchanged file, so the edits do not add up and exactly one
        // warning is expected.
        WriteFile(dir.path() / "build.json", original);
        EditBuild(c.from, c.to);
        // The first question is answered with close; the warnings are printed before the run, so
        // nothing needs to be installed to see them.
        const auto run = Run({"--answer", "close"});
        const auto warnings = UpdateBuild::Lines(run.err, "hotboot run: warning: ");
        ASSERT_EQ(warnings.size(), 1u) << run.err;
        EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        EXPECT_TRUE(LastLine(run.err).starts_with("hotboot run: ")) << run.err;
    }

    // A module neither in the package nor installed: the warning comes once the release's manifest
    // is known, unless the release carries the module.
    WriteFile(dir.path() / "build.json", original);
    // Moved aside and not deleted, because the second half of this check publishes the same file.
    fs::rename(package() / "PelcarRenderer.dll", dir.path() / "PelcarRenderer.dll");
    const std::string warning =
        "hotboot run: warning: game-code module \"PelcarRenderer.dll\" is neither in the package nor in the release on "
        "the CDN, so the game code cannot load";
    const auto unpublished = Run({"--yes"});
    // The update itself succeeds and the entry scene opens, but a run whose game code did not load
    // still counts as failed.
    EXPECT_EQ(unpublished.exitCode, 1) << unpublished.err;
    EXPECT_EQ(Count(unpublished.err, warning), 1) << unpublished.err;
    EXPECT_TRUE(LastLine(unpublished.err).starts_with("hotboot run: the entry scene opened, but the game code did not load"))
        << unpublished.err;

    // In "content" the module becomes part of release 3, while the package still lacks it. The
    // client can thus get it from the CDN, and the warning must not appear.
    fs::create_directories(dir.path() / "content" / "dll");
    fs::rename(dir.path() / "PelcarRenderer.dll", dir.path() / "content" / "dll" / "PelcarRenderer.dll");
    WriteContent('3');
    Publish({"--resv", "3", "--previous", (dir.path() / "cdn").string()});
    const auto published = Run({"--yes"});
    EXPECT_EQ(published.exitCode, 0) << published.err;
    // Looks for the words common to such warnings, so a warning about another module would fail
    // the test too.
    EXPECT_EQ(Count(published.err, "game-code module"), 0) << published.err;
}

TEST_F(RunOutcomeTest, QuietKeepsWarningsAndErrorsWhileTheLogFileGetsEverything) {
    const auto log = dir.path() / "client.log";
    const auto run = Run({"--yes", "--quiet", "--log-file", log.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Count(run.err, "] [info] "), 0) << run.err;
    // There must be at least one warning; otherwise the comparison of the two counts below would
    // hold with nothing on either side.
    EXPECT_GT(Count(run.err, "] [warning] "), 0) << run.err;
    const std::string whole = ReadFile(log);
    EXPECT_NE(whole.find("] [info] version url: " + server.baseUrl() + "/versions.json"), std::string::npos) << whole;
    // The same number in both places: --quiet drops the info lines and loses no warning.
    EXPECT_EQ(Count(whole, "] [warning] "), Count(run.err, "] [warning] "));
    // Not a terminal: no colours.
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos);

    // The folder "none" does not exist, so the file cannot be opened. The run must end with its
    // one line and not go on without a log.
    const auto unwritable = Run({"--log-file", (dir.path() / "none" / "client.log").string()});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_TRUE(LastLine(unwritable.err).starts_with("hotboot run: cannot write the log file ")) << unwritable.err;
}

TEST_F(RunOutcomeTest, OnATerminalTheLogIsColouredUnlessNoColorAndTheProgressIsOneLineRedrawn) {
    const auto coloured = RunOnTerminal(RunArgs({"--yes"}), false);
    ASSERT_EQ(coloured.exitCode, 0) << coloured.output;
    // Code 32 is green and the empty code resets it, so the level alone is coloured and not the
    // brackets around it.
    EXPECT_NE(coloured.output.find("] [\x1b[32minfo\x1b[m] "), std::string::npos) << coloured.output;
    // Redrawn in place in human units, then ended by a line break.
    EXPECT_NE(coloured.output.find("\rfiles 100%  6 KB of 6 KB (3/3 files)  "), std::string::npos) << coloured.output;
    EXPECT_EQ(coloured.output.find("progress: "), std::string::npos) << coloured.output;
    EXPECT_NE(coloured.output.find("hotboot run: entry scene reached in "), std::string::npos);

    // Installed now: the second start fetches nothing.
    const auto plain = RunOnTerminal(RunArgs({"--yes"}), true);
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    EXPECT_NE(plain.output.find("] [info] "), std::string::npos) << plain.output;
    // Looks for the start of the codes for text colours, 30 to 37, and not for any escape
    // character, so other terminal controls would not fail the test.
    EXPECT_EQ(plain.output.find("\x1b[3"), std::string::npos) << "no colour with NO_COLOR";
}

TEST_F(RunOutcomeTest, APersonAnsweringOnATerminalIsNeverLimitedNorKeptWaiting) {
    server.SetFault("/2/x.bin", TestSupport::FaultRule::Status(404));
    // The update's question, three retries past a limit of none, then close.
    const auto run =
        RunOnTerminal(RunArgs({"--retries", "0"}), true, {"confirm", "confirm", "confirm", "confirm", "close"});
    // Status 2 tells a run that was closed by an answer from one that failed with 1.
    EXPECT_EQ(run.exitCode, 2) << run.output;
    // The first confirm accepts the update, the next three each start another try, and the fourth
    // dialog gets the close.
    EXPECT_EQ(Count(run.output, "question: 下载失败，请稍后再试 [重试]"), 4) << run.output;
    // The retry line announces a wait, so its absence shows that a typed answer is acted on
    // without backoff. No manual clock is used here; waits would take real time.
    EXPECT_EQ(Count(run.output, "hotboot run: retry "), 0) << run.output;
    EXPECT_EQ(server.RequestCount("/2/x.bin"), 4);
    EXPECT_NE(run.output.find("hotboot run: the question \"下载失败，请稍后再试\" was answered with close, so the "
                              "client quit"),
              std::string::npos)
        << run.output;
}

TEST_F(RunOutcomeTest, AnInterruptedRunEndsWithItsLineAndTheSignalsStatus) {
    auto held = TestSupport::FaultRule::Of(TestSupport::Fault::SlowFirstByte);
    // Far longer than the test takes, so the run is still waiting for this answer when the signal
    // arrives.
    held.delaySeconds = 600;
    server.SetFault("/versions.json", held);
    const int asked = server.RequestCount("/versions.json");  // by the install
    const fs::path errors = dir.path() / "run.err";
    // The shell prints its process id and becomes the run.
    std::string command = "echo $$; exec";
    // Single quotes keep an argument with spaces whole; an argument must not contain a single
    // quote itself.
    for (const auto& arg : RunArgs({"--yes"})) command += " '" + arg + "'";
    TestSupport::BackgroundProcess run({"/bin/sh", "-c", command}, errors.string());
    const pid_t pid = std::stoi(run.ReadLine());
    // Once the run waits for "versions.json", its frame loop is running.
    for (int i = 0; i < 3000 && server.RequestCount("/versions.json") == asked; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The loop above gives up after 3000 pauses of 20 ms, one minute. This check tells that case
    // from a request that has arrived, so the signal is not sent too early.
    ASSERT_GT(server.RequestCount("/versions.json"), asked);
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    // 128 plus the signal's number, 2 for SIGINT, as a shell reports a process ended by a signal.
    EXPECT_EQ(run.Wait(), 130);
    EXPECT_EQ(LastLine(ReadFile(errors)), "hotboot run: interrupted (SIGINT)");
    // Lets go of the answer still held for "/versions.json" before the fixture destroys the
    // server.
    server.Release();
}

TEST_F(RunOutcomeTest, AModuleWhoseInitNeverReturnsIsStoppedFromOutsideTheFrameLoop) {
    // Without overwrite_existing, copy_file reports an error when the target is already there.
    fs::copy_file(HOTBOOT_INIT_NEVER_RETURNS_MODULE, package() / "Assembly-Main.dll",
                  fs::copy_options::overwrite_existing);
    // Straight to the code loader, which reaches the module long before the time is up.
    EditBuild(R"("updateMethod": "Http")", R"("updateMethod": "None")");
    TestSupport::ProcessOptions options;
    // Well above the 15 seconds given to the run, so `timedOut` being false shows that the run
    // stopped itself and was not killed by RunProcess.
    options.timeoutSeconds = 120;  // a stall guard
    // Built here and not with RunArgs because the limit is 15 seconds and "--until-entry" is left
    // out. The frame loop is stuck inside the module's init, so the limit must work without it.
    std::vector<std::string> argv = {TestSupport::HotbootBinary(), "run", "--build", (dir.path() / "build.json").string(),
                                     "--package", package().string(), "--data", (dir.path() / "data").string(),
                                     "--max-seconds", "15"};
    const auto run = RunProcess(argv, options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(LastLine(run.err), "hotboot run: stopped after 15 seconds without reaching an end (--max-seconds)")
        << run.err;
    EXPECT_NE(run.err.find("load Assembly-Main.dll"), std::string::npos) << "stopped inside the module's init";
}

}  // namespace
