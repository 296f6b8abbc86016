/*
 * Tests the download command at two levels. The first tests call the two parsers and RunDownload
 * in-process, where return values, exceptions and captured streams can be checked directly. The
 * later ones start the built binary as a child, because exit codes, signals, file-size limits and
 * peak memory belong to a whole process. Both levels fetch from a local server that can be told to
 * misbehave, and store into a temporary directory. A file is requested as base, then version, then
 * name, so the paths registered on the server have to match the versions given in lists and
 * arguments.
 */
#include "apps/hotboot/download_command.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "framework/core/util.hpp"
#include "tests/support/fault_server.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

using namespace Hotboot;

namespace {

// A hash that yields no value becomes an empty string here.
std::string Md5(const std::string& body) { return Framework::Util::GetMd5Hash(std::string_view(body)).value_or(""); }

TEST(DownloadList, ParsesLinesAndArguments) {
    // The comment line and the blank line give no entry, so four lines make two entries. The last
    // line ends in CRLF: its digest field must still be read as "-", meaning no digest, and not as
    // "-" followed by a carriage return.
    auto entries = ParseDownloadList("# files\na.bin 3 0123456789abcdef0123456789abcdef\n\nb.bin 4 -\r\n", "list.txt");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a.bin");
    EXPECT_EQ(entries[0].version, "3");
    EXPECT_EQ(entries[0].md5, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(entries[1].md5, std::nullopt);
    // Three fields are the minimum: a digest that is left out must be written as "-".
    EXPECT_THROW(ParseDownloadList("a.bin 3\n", "list.txt"), std::invalid_argument);
    EXPECT_THROW(ParseDownloadList("a b c d\n", "list.txt"), std::invalid_argument);

    // The argument form has the fields of a list line, separated by colons instead of blanks.
    auto argument = ParseDownloadArgument("c.bin:7:-");
    EXPECT_EQ(argument.name, "c.bin");
    EXPECT_EQ(argument.version, "7");
    EXPECT_EQ(argument.md5, std::nullopt);
    EXPECT_THROW(ParseDownloadArgument("c.bin:7"), std::invalid_argument);

    // An optional SIZE, in both forms.
    auto sized = ParseDownloadList("s.bin 2 - 1048576\nt.bin 2 -\n", "list.txt");
    EXPECT_EQ(sized[0].size, 1048576u);
    EXPECT_EQ(sized[1].size, std::nullopt);
    // Zero is a real size, for an empty file, and must stay distinct from the missing size above.
    EXPECT_EQ(ParseDownloadArgument("c.bin:7:-:0").size, 0u);
    EXPECT_EQ(ParseDownloadArgument("c.bin:7:" + Md5("x") + ":12").md5, Md5("x"));
    // In turn: an empty size, a negative one, one with a unit suffix, and one above
    // 18446744073709551615, the largest 64-bit value, which must be refused and not wrap around.
    for (const char* bad : {"c.bin:7:-:", "c.bin:7:-:-1", "c.bin:7:-:1k", "c.bin:7:-:99999999999999999999"})
        EXPECT_THROW(ParseDownloadArgument(bad), std::invalid_argument) << bad;
    EXPECT_THROW(ParseDownloadList("s.bin 2 - 12 extra\n", "list.txt"), std::invalid_argument);
}

// The runs share one options object and one server, so each step builds on what the step before it
// changed.
TEST(DownloadCommand, StoresEveryFileOrReportsTheError) {
    TestSupport::FaultServer server;
    TestSupport::TempDir dir;
    server.AddFile("/1/a.bin", "alpha");
    // Served under /2/ because the argument below asks for version 2, while a.bin is version 1 and
    // sits under /1/.
    server.AddFile("/2/b.bin", std::string(100000, 'b'));
    TestSupport::WriteFile(dir / "list.txt", "a.bin 1 " + Md5("alpha") + "\n");

    DownloadOptions options;
    options.bases = {"127.0.0.1:1", server.baseUrl()};  // the first refuses connections
    options.dest = dir / "out";
    options.listFile = dir / "list.txt";
    options.files = {"b.bin:2:" + Md5(std::string(100000, 'b'))};
    options.terminal = false;
    std::ostringstream out2, err2;
    EXPECT_EQ(RunDownload(options, out2, err2), 0) << err2.str();
    EXPECT_EQ(TestSupport::ReadFile(dir / "out/a.bin"), "alpha");
    EXPECT_EQ(TestSupport::ReadFile(dir / "out/b.bin").size(), 100000u);
    // The total counts both sources together: one file from the list and one from the arguments.
    EXPECT_NE(out2.str().find("files 2/2"), std::string::npos) << out2.str();

    // With a single base left there is no other address to fall back to, so the 503 has to reach
    // the caller.
    options.bases = {server.baseUrl()};
    server.SetFault("/1/a.bin", TestSupport::FaultRule::Status(503));
    std::ostringstream out3, err3;
    // The a.bin stored by the first run is still in the destination; its presence must not turn
    // the failed download into a success.
    EXPECT_EQ(RunDownload(options, out3, err3), 1);
    EXPECT_NE(err3.str().find("HTTP/1.1 503"), std::string::npos) << err3.str();

    options.listFile = dir / "missing.txt";
    std::ostringstream out4, err4;
    EXPECT_EQ(RunDownload(options, out4, err4), 1);
    EXPECT_NE(err4.str().find("missing.txt"), std::string::npos);
}

// `hotboot download` as a process against a server of the test: every row ends with exit 1, one
// clear error line, nothing stored and no temporary left.
class DownloadProcess : public ::testing::Test {
protected:
    DownloadProcess() {
        server.AddFile("/1/endless", "endless body ");
        server.SetFault("/1/endless", TestSupport::FaultRule::Of(TestSupport::Fault::Endless));
        // 50000 bytes is one more than the 49999 that one row allows, and well past the 10000-byte
        // file limit of another.
        server.AddFile("/1/big", std::string(50000, 'b'));
        server.AddFile("/1/ok", "fine");
        std::filesystem::create_directories(dir / "folder");
    }
    // Callers pass only what follows the subcommand.
    TestSupport::ProcessResult Run(std::vector<std::string> arguments, TestSupport::ProcessOptions options = {}) {
        arguments.insert(arguments.begin(), "download");
        return TestSupport::RunHotboot(arguments, options);
    }
    // A destination that was never created sets the error code and gives an empty list, so
    // "nothing stored" holds whether or not the command made the directory.
    std::vector<std::string> Left() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(dir / "out", ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        return names;
    }

    // GoogleTest builds a new fixture for each test, so request counts start at zero and the
    // destination starts empty.
    TestSupport::FaultServer server;
    TestSupport::TempDir dir;
};

TEST_F(DownloadProcess, RefusesBadInputAndFailedBodiesWithOneClearLine) {
    const std::string base = server.baseUrl();
    TestSupport::WriteFile(dir / "versions.txt", "ok ../../x -\n");
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string error;
        std::optional<rlim_t> fileSizeLimit = std::nullopt;
    };
    // Each expected error is a fragment of the line. The rows that fail during a transfer spell
    // out file and address, while several of the refused addresses pin only the reason.
    const Case cases[] = {
        {"endless body, size given", {"--base", base, "--dest", dir / "out", "endless:1:-:1000000"},
         "cannot download endless from " + base + "/1/endless: body longer than 1000000 bytes"},
        {"endless body, no size", {"--base", base, "--dest", dir / "out", "--max-size", "3000000", "endless:1:-"},
         "cannot download endless from " + base + "/1/endless: body longer than 3000000 bytes"},
        {"announced body too long", {"--base", base, "--dest", dir / "out", "big:1:-:49999"},
         "cannot download big from " + base + "/1/big: body longer than 49999 bytes"},
        {"file-size limit", {"--base", base, "--dest", dir / "out", "big:1:-"},
         "cannot store big from " + base + "/1/big: write " + dir / "out/big" + ": File too large", 10000},
        {"empty base", {"--base", "", "--dest", dir / "out", "ok:1:-"}, "bad --base \"\": no host"},
        {"host-less base", {"--base", "http:///1", "--dest", dir / "out", "ok:1:-"}, "bad --base \"http:///1\": no host"},
        {"https without host", {"--base", "https://:443/x", "--dest", dir / "out", "ok:1:-"}, "no host"},
        {"other scheme", {"--base", "ftp://host/x", "--dest", dir / "out", "ok:1:-"},
         "not an absolute http, https or file address"},
        {"relative file", {"--base", "file://here", "--dest", dir / "out", "ok:1:-"}, "needs an absolute path"},
        {"bad port", {"--base", "http://127.0.0.1:99999", "--dest", dir / "out", "ok:1:-"}, "port"},
        {"query in base", {"--base", base + "/?a=", "--dest", dir / "out", "ok:1:-"}, "no query"},
        {"version leaves the path", {"--base", base, "--dest", dir / "out", "ok:../../x:-"},
         "the version \"../../x\" is not a version code"},
        {"version with a query", {"--base", base, "--dest", dir / "out", "ok:1?a=b:-"},
         "the version \"1?a=b\" is not a version code"},
        {"version in a list", {"--base", base, "--dest", dir / "out", "--list", dir / "versions.txt"},
         dir / "versions.txt" + ":1: the version \"../../x\" is not a version code"},
        {"list is a directory", {"--base", base, "--dest", dir / "out", "--list", dir / "folder"},
         "read " + dir / "folder" + ": is a directory"},
        {"endless list", {"--base", base, "--dest", dir / "out", "--list", "/dev/zero"},
         "read /dev/zero: larger than the limit of 16777216 bytes"},
        {"empty destination", {"--base", base, "--dest", "", "ok:1:-"}, "--dest is empty"},
        {"temporary's name", {"--base", base, "--dest", dir / "out", "notes.~tmp-99999999-1:1:-"},
         "refused file name \"notes.~tmp-99999999-1\""},
        {"control characters", {"--base", base, "--dest", dir / "out", "a\nb\x1b[2J:1:-"},
         "cannot download a\\nb\\x1b[2J from " + base + "/1/a\\nb\\x1b[2J: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = Run(c.arguments, {.fileSizeLimit = c.fileSizeLimit});
        // Writing past the file-size limit raises SIGXFSZ, which by default kills the process. No
        // signal here means the command lived on to report "File too large" itself.
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.err.starts_with("hotboot download: ")) << result.err;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        // The row with control characters has a newline in its file name; printed raw, it would
        // make a second line.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
        // All rows share this destination, so a file left by one row also fails the rows after it.
        EXPECT_EQ(Left(), std::vector<std::string>{}) << "something was stored or left";
    }
    // The count covers the whole table, so a new row that really fetches /1/ok from this server
    // would break it.
    EXPECT_EQ(server.RequestCount("/1/ok"), 0) << "refused input still sent a request";
}

// Adds to ASAN_OPTIONS for the children started while it lives, and puts the old value back.
class AsanOptionsAdded {
public:
    explicit AsanOptionsAdded(const std::string& options) {
        const char* now = std::getenv("ASAN_OPTIONS");
        // Copied at once, since the setenv below may invalidate the pointer that getenv returned.
        if (now) _previous = now;
        // The added options go last, after a colon, because the sanitizer lets a later setting
        // override an earlier one.
        const std::string value = _previous ? *_previous + ":" + options : options;
        ::setenv("ASAN_OPTIONS", value.c_str(), 1);
    }
    ~AsanOptionsAdded() {
        if (_previous)
            ::setenv("ASAN_OPTIONS", _previous->c_str(), 1);
        else
            ::unsetenv("ASAN_OPTIONS");
    }
    AsanOptionsAdded(const AsanOptionsAdded&) = delete;
    AsanOptionsAdded& operator=(const AsanOptionsAdded&) = delete;

private:
    // Empty when the variable was not set at all, which the destructor restores by unsetting it; a
    // variable set to an empty string is put back as such.
    std::optional<std::string> _previous;
};

// Without a size an endless body goes through the disk, not the memory, until the limit ends it.
// The sanitizer's quarantine keeps freed pieces for a while, as many as the timing lets pile up, so
// it is off in both children: their peaks then count only what is live (a body held in memory
// would be the whole 96 MiB), and no machine load moves them.
TEST_F(DownloadProcess, EndlessBodyKeepsMemoryBounded) {
    const AsanOptionsAdded noQuarantine("quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
    // The baseline: the same command with a four-byte body. It stores into a directory of its own,
    // so the check of "out" at the end sees only the endless run.
    const auto small = Run({"--base", server.baseUrl(), "--dest", dir / "small", "ok:1:-"});
    ASSERT_EQ(small.exitCode, 0) << small.err;
    const std::uint64_t limit = 96u << 20;
    // The sanitizer's quarantine keeps what is freed for a while, how long depending on the load of
    // the machine; without it the figure measures the command alone.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string kept = sanitizer ? sanitizer : "";
    ::setenv("ASAN_OPTIONS", (kept.empty() ? "" : kept + ":").append("quarantine_size_mb=0").c_str(), 1);
    const auto result = Run({"--base", server.baseUrl(), "--dest", dir / "out", "--max-size", std::to_string(limit),
                             "endless:1:-"});
    if (sanitizer)
        ::setenv("ASAN_OPTIONS", kept.c_str(), 1);
    else
        ::unsetenv("ASAN_OPTIONS");
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("body longer than " + std::to_string(limit) + " bytes"), std::string::npos) << result.err;
    // The limit is 100663296 bytes, or 98304 KiB, so the endless run may peak at most 32768 KiB
    // (32 MiB) above the baseline, a third of what holding the body would cost.
    EXPECT_LT(result.peakRssKiB - small.peakRssKiB, static_cast<long>(limit / 1024 / 3))
        << "the body was held in memory";
    EXPECT_EQ(Left(), std::vector<std::string>{});
}

TEST_F(DownloadProcess, StoresFromATrailingSlashBaseOrAFileBaseAndKeepsAFileShapedLikeAnOldTemporary) {
    TestSupport::WriteFile(dir / "out/notes.part-99999999-1", "mine");
    const auto result = Run({"--base", server.baseUrl() + "/", "--dest", dir / "out", "ok:1:" + Md5("fine") + ":4"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(TestSupport::ReadFile(dir / "out/ok"), "fine");
    EXPECT_EQ(TestSupport::ReadFile(dir / "out/notes.part-99999999-1"), "mine");
    // One request for /1/ok shows that the base's trailing slash was not doubled into //1/ok. The
    // assertion also guards the index below.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/1/ok");

    // A file base is read in pieces like a network body, under the same size rule.
    TestSupport::WriteFile(dir / "srv/1/local", std::string(5000, 'l'));
    // The announced size equals the 5000 bytes of the file, so the limit is inclusive; the next
    // run announces one byte less and must fail.
    const auto local = Run({"--base", "file://" + dir / "srv", "--dest", dir / "out", "local:1:-:5000"});
    EXPECT_EQ(local.exitCode, 0) << local.err;
    EXPECT_EQ(TestSupport::ReadFile(dir / "out/local"), std::string(5000, 'l'));
    const auto longer = Run({"--base", "file://" + dir / "srv", "--dest", dir / "other", "local:1:-:4999"});
    EXPECT_EQ(longer.exitCode, 1);
    EXPECT_NE(longer.err.find("body longer than 4999 bytes"), std::string::npos) << longer.err;
    // The failed run has its own destination, since "out" already holds the copy stored by the run
    // before.
    EXPECT_FALSE(std::filesystem::exists(dir / "other/local"));
}

}  // namespace
