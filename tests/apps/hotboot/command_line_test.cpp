// The command-line conventions of every subcommand, run as a process: usage errors, help and the
// version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.hpp"

namespace {

// Runs the hotboot binary with wrong and right command lines and checks its exit status and both
// output streams. Usage errors are a table of arguments paired with the exact line expected on
// standard error, which one loop works through. The version is compared in full, while help texts
// are only searched for fragments, so their layout and other wording can change freely.
struct UsageCase {
    std::vector<std::string> args;
    std::string line;  // the one line on standard error
};

TEST(CommandLine, AUsageErrorIsOneLineNamingTheCommandAndWhatIsWrongWithStatusTwo) {
    // Each line starts with the command path as far as it was recognised and ends by pointing at
    // that command's help. "manifest dump --nope" therefore names "hotboot manifest dump" twice,
    // while "frobnicate" and the empty argument list fall back to plain "hotboot". The "--answer
    // maybe" case supplies build, package and data so that the bad value is the only thing wrong.
    const std::vector<UsageCase> cases = {
        // A mistyped option is named, not hidden behind a missing required one.
        {{"run", "--bulid", "x"}, "hotboot run: unknown option --bulid (see hotboot run --help)"},
        {{"run", "--build"}, "hotboot run: --build: 1 required FILE missing (see hotboot run --help)"},
        {{"run", "--build", "b", "--package", "p", "--data", "d", "--answer", "maybe"},
         "hotboot run: --answer: each answer is confirm or close, not \"maybe\" (see hotboot run --help)"},
        {{"serve"}, "hotboot serve: ROOT is required (see hotboot serve --help)"},
        {{"serve", "/tmp", "--prot", "1"}, "hotboot serve: unknown option --prot (see hotboot serve --help)"},
        {{"manifest", "dump", "--nope"}, "hotboot manifest dump: unknown option --nope (see hotboot manifest dump --help)"},
        {{"bundle", "ls", "f", "--jsn"}, "hotboot bundle ls: unknown option --jsn (see hotboot bundle ls --help)"},
        {{"download", "--dst", "d"}, "hotboot download: unknown option --dst (see hotboot download --help)"},
        {{"publish", "c", "--ot", "o"}, "hotboot publish: unknown option --ot (see hotboot publish --help)"},
        {{"settings", "list", "--dta", "d"}, "hotboot settings list: unknown option --dta (see hotboot settings list --help)"},
        {{"engine-smoke", "--second", "1"}, "hotboot engine-smoke: unknown option --second (see hotboot engine-smoke --help)"},
        {{"frobnicate"}, "hotboot: unknown command frobnicate (see hotboot --help)"},
        {{}, "hotboot: a command is required (see hotboot --help)"},
    };
    for (const auto& c : cases) {
        // Adds the expected line to any failure message, which tells the table's cases apart.
        SCOPED_TRACE(c.line);
        const auto result = TestSupport::RunHotboot(c.args);
        EXPECT_EQ(result.exitCode, 2);
        // Full equality, including the single newline, rules out extra output such as a usage text
        // after the error.
        EXPECT_EQ(result.err, c.line + "\n");
        EXPECT_EQ(result.out, "");
    }
}

TEST(CommandLine, VersionAndHelp) {
    for (const char* flag : {"--version", "-V"}) {
        const auto result = TestSupport::RunHotboot({flag});
        EXPECT_EQ(result.exitCode, 0) << flag;
        // Starting from a std::string makes the `+` with the HOTBOOT_VERSION macro a string
        // concatenation.
        EXPECT_EQ(result.out, std::string("hotboot ") + HOTBOOT_VERSION + "\n") << flag;
    }
    const auto run = TestSupport::RunHotboot({"run", "--help"});
    EXPECT_EQ(run.exitCode, 0);
    // The last fragment stops after "1 ", so the wording for a failed run is left open.
    for (const char* part : {"--build FILE", "--package DIR", "--data DIR", "--log-file FILE", "--retries N",
                             "Exit status: 0 the entry scene was reached; 1 "})
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
    const auto serve = TestSupport::RunHotboot({"serve", "--help"});
    EXPECT_NE(serve.out.find("ROOT DIR"), std::string::npos) << serve.out;
    EXPECT_NE(serve.out.find("--access-log FILE|-"), std::string::npos) << serve.out;
    EXPECT_NE(serve.out.find("Exit status: 0 done; 1 failed"), std::string::npos) << serve.out;
}

}  // namespace
