// Usage errors of init, package and publish: one line naming the mistyped, unexpected or missing
// argument, exit status 2, and nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

// Each case starts the real binary with one bad command line and compares the exit status and both
// output streams exactly, so a second error line or any text on standard output fails it. The
// cases share one output path that is never created beforehand. A command that writes before it
// has finished checking its arguments therefore shows up in that case and in those after it.
TEST(CommandUsage, AMistypedUnexpectedOrMissingArgumentIsOneLineAndExitStatus2) {
    TestSupport::TempDir dir;
    const std::string out = dir / "out";
    // Each pair is an argument list and the whole text expected on standard error. The value
    // 2147483648 is one above the accepted maximum, and -1 is one below the minimum.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"init"}, "hotboot init: DIR is required (see hotboot init --help)\n"},
        {{"init", out, "more"}, "hotboot init: unexpected argument more (see hotboot init --help)\n"},
        {{"init", out, "--bsae", "http://a"}, "hotboot init: unknown option --bsae (see hotboot init --help)\n"},
        // The mistyped option is named, not the required one it hides.
        {{"package", "--bulid", "b.json", "--bundles", "b", "--out", out},
         "hotboot package: unknown option --bulid (see hotboot package --help)\n"},
        {{"package", "--build", "b.json", "--out", out},
         "hotboot package: --bundles DIR is required (see hotboot package --help)\n"},
        {{"publish", "content", "--out", out, "--version", "1.0.0", "--resv", "1", "--dry-rn"},
         "hotboot publish: unknown option --dry-rn (see hotboot publish --help)\n"},
        {{"publish", "content", "--out", out, "--version", "1.0.0"},
         "hotboot publish: --resv N is required (see hotboot publish --help)\n"},
        {{"publish", "content", "--out", out, "--version", "1.0.0", "--resv", "-1"},
         "hotboot publish: --resv -1: expected a whole number from 0 to 2147483647 (see hotboot publish --help)\n"},
        {{"publish", "content", "--out", out, "--version", "1.0.0", "--resv", "1", "--zip", "2147483648"},
         "hotboot publish: --zip 2147483648: expected a whole number from 0 to 2147483647 (see hotboot publish "
         "--help)\n"},
    };
    for (const auto& [args, says] : cases) {
        auto result = TestSupport::RunHotboot(args);
        EXPECT_EQ(result.exitCode, 2) << args[0] << " " << result.err;
        EXPECT_EQ(result.err, says);
        EXPECT_EQ(result.out, "");
        // The path is named in every case but the first, where init is given no directory at all.
        EXPECT_FALSE(std::filesystem::exists(out)) << says;
    }
}

}  // namespace
