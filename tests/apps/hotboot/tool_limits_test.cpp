// The publishing tools under hostile input and a hostile environment, run as the built binary.
#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/bundle/bundle_index.hpp"
#include "tests/support/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using ChildOptions = TestSupport::ProcessOptions;
using TestSupport::RunHotboot;

ChildOptions Output(ChildOptions::Output output) {
    ChildOptions options;
    options.output = output;
    return options;
}

ChildOptions FileSizeLimit(rlim_t bytes) {
    ChildOptions options;
    options.fileSizeLimit = bytes;
    return options;
}

// Counts newline characters, not stretches of text: empty text gives 0, and an error message ended
// by its newline gives 1.
std::size_t Lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Files that no one would write by mistake, next to ordinary ones.
class ToolLimits : public ::testing::Test {
protected:
    ToolLimits() {
        TestSupport::WriteFile(dir / "site/base/a.txt", "some bytes");
        TestSupport::WriteFile(dir / "site/base/b.txt", std::string(3000, 'b'));
        TestSupport::WriteFile(dir / "text.txt", std::string(20000, 't'));
        TestSupport::WriteFile(
            dir / "spec.json",
            R"({"name": "b", "assets": [{"name": "t", "type": "text", "file": "text.txt"}]})");
        TestSupport::WriteFile(
            dir / "endless-asset.json",
            R"({"name": "b", "assets": [{"name": "t", "type": "text", "file": "/dev/zero"}]})");
        TestSupport::WriteFile(
            dir / "huge-asset.json",
            R"({"name": "b", "assets": [{"name": "t", "type": "text", "file": "huge.txt"}]})");
        // The file has to exist first, because resize_file changes a size and creates nothing.
        // Each large file is one byte over its limit: here 1073741825 bytes against 1073741824.
        TestSupport::WriteFile(dir / "huge.txt", "");
        // Sparse: only their sizes are large.
        std::filesystem::resize_file(dir / "huge.txt", (std::uintmax_t(1) << 30) + 1);
        TestSupport::WriteFile(dir / "huge.bundle", "");
        // The cast comes before the shift because 2 << 30 is 2147483648, one more than a 32-bit
        // int holds.
        std::filesystem::resize_file(dir / "huge.bundle", (std::uintmax_t(2) << 30) + 1);
        TestSupport::WriteFile(dir / "huge-manifest", "");
        std::filesystem::resize_file(dir / "huge-manifest", (std::uintmax_t(16) << 20) + 1);
    }

    // A bundle whose bundle.json is `head`, at least `count` times ",0", then `tail`: built through a file,
    // so that this process stays small (a child's peak resident set counts what it shared at the fork).
    void WriteBomb(const std::filesystem::path& bundle, const std::string& head, std::size_t count,
                   const std::string& tail) {
        const std::string json = bundle.string() + ".json";
        {
            // The inner block closes the stream, and so flushes it, before libzip reads the file.
            std::ofstream out(json, std::ios::binary);
            out << head;
            const std::string chunk = [] {
                std::string text;
                for (int i = 0; i < 4096; ++i) text += ",0";
                return text;
            }();
            // Whole chunks only, so the count is rounded up to a multiple of 4096: a count of 5000
            // writes two chunks, 8192 values.
            for (std::size_t i = 0; i < count; i += 4096) out << chunk;
            out << tail;
        }
        int error = 0;
        zip_t* archive = zip_open(bundle.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(archive, nullptr);
        // Start 0 and length -1 take the whole file. libzip reads it when the archive is closed,
        // so the JSON file must stay in place until then.
        zip_source_t* source = zip_source_file(archive, json.c_str(), 0, -1);
        ASSERT_NE(source, nullptr);
        // A successful add hands the source to the archive, which is why nothing frees it here. An
        // ASSERT that fails leaves only this helper, and the calling test goes on.
        ASSERT_GE(zip_file_add(archive, "bundle.json", source, 0), 0);
        ASSERT_EQ(zip_close(archive), 0);
        std::filesystem::remove(json);
    }

    TestSupport::TempDir dir;
};

TEST_F(ToolLimits, InputBeyondItsLimitIsOneErrorLineInBoundedMemory) {
    // The array opens with a zero, so the added ",0" pairs and the closing tail keep the document
    // well-formed, and the limit, not a syntax error, is what stops it.
    const std::string head = R"({"format": 1, "name": "bomb", "assets": [], "padding": [0)";
    // Just over the byte limit, and under it with more values than an index may hold.
    WriteBomb(dir / "bytes-bomb.bundle", head, Engine::BundleIndex::kMaxBytes / 2, "]}");
    // 4194304 added zeros take about 8 MiB, well under the 64 MiB of the other bomb, and the
    // values already in the head push the count over.
    WriteBomb(dir / "values-bomb.bundle", head, Engine::BundleIndex::kMaxValues, "]}");
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    // The reasons are fragments of the expected message. The offsets probe two edges: 2147483648
    // is one past the largest accepted value, and 18446744073709551615 is the largest unsigned
    // 64-bit number, which must be refused as too large rather than wrap to a small one.
    const Case cases[] = {
        {{"manifest", "dump", "/dev/zero"}, "read /dev/zero: larger than the limit of 16777216 bytes"},
        {{"manifest", "diff", "/dev/zero", dir / "site/base/a.txt"}, "read /dev/zero: larger than the limit"},
        {{"manifest", "dump", dir / "huge-manifest"}, "larger than the limit of 16777216 bytes"},
        {{"manifest", "dump", dir / "site"}, "is a directory"},
        {{"bundle", "ls", dir / "site"}, "is a directory"},
        {{"bundle", "ls", "/dev/zero"}, "not a regular file"},
        {{"bundle", "ls", dir / "huge.bundle"}, "more than the 2048 MiB a bundle may hold"},
        {{"bundle", "build", dir / "spec.json", "-o", dir / "out.bundle", "--offset", "2147483648"},
         "the offset 2147483648 is larger than 2147483647"},
        {{"bundle", "manifest", dir / "spec.json", "-o", dir / "out.bundle", "--offset",
          "18446744073709551615"},
         "is larger than 2147483647"},
        {{"bundle", "ls", dir / "bytes-bomb.bundle"}, "more than the 64 MiB it may hold"},
        {{"bundle", "ls", "--json", dir / "values-bomb.bundle"},
         "more than the 4194304 JSON values an index may"},
        {{"bundle", "build", dir / "endless-asset.json", "-o", dir / "out.bundle"},
         "/dev/zero is not a regular file"},
        {{"bundle", "build", dir / "huge-asset.json", "-o", dir / "out.bundle"},
         "larger than the limit of 1073741824 bytes"},
        {{"bundle", "build", "/dev/zero", "-o", dir / "out.bundle"}, "read /dev/zero: larger than the limit"},
    };
    // Generous next to what the commands need, far below what reading or parsing without a limit takes.
    constexpr long kBoundKiB = 1024 * 1024;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
        const auto result = RunHotboot(c.args);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
        EXPECT_EQ(Lines(result.err), 1u) << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        // The bound is 1048576 KiB, or 1 GiB, so holding huge.txt whole would already exceed it.
        EXPECT_LT(result.peakRssKiB, kBoundKiB);
    }
    // The cases with -o share this path, so one look at the end covers them together.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bundle"));
}

TEST_F(ToolLimits, FailedWritesNeverEndInSuccessAndLeaveNoTemporary) {
    // The inputs are built outside out/, before any limit applies, so that out/ holds nothing but
    // its marker file and what the failing commands leave.
    ASSERT_EQ(RunHotboot({"manifest", "build", dir / "site", "-o", dir / "db"}).exitCode, 0);
    ASSERT_EQ(RunHotboot({"bundle", "build", dir / "spec.json", "-o", dir / "b.bundle"}).exitCode, 0);
    TestSupport::WriteFile(dir / "out/keep", "");
    const auto full = Output(ChildOptions::Output::DevFull);
    const auto closed = Output(ChildOptions::Output::Closed);
    struct Case {
        const char* label;
        std::vector<std::string> args;
        ChildOptions options;
        std::string reason;
    };
    const Case cases[] = {
        {"dump to a full disk",
         {"manifest", "dump", dir / "db"},
         full,
         "cannot write standard output: No space left on device"},
        {"dump to a closed output",
         {"manifest", "dump", dir / "db"},
         closed,
         "cannot write standard output: Bad file descriptor"},
        {"diff", {"manifest", "diff", dir / "missing", dir / "db"}, full, "standard output"},
        {"manifest build's report",
         {"manifest", "build", dir / "site", "-o", dir / "out/db"},
         full,
         "standard output"},
        {"ls", {"bundle", "ls", dir / "b.bundle"}, full, "standard output"},
        {"ls --json", {"bundle", "ls", "--json", dir / "b.bundle"}, closed, "standard output"},
        {"help", {"--help"}, full, "standard output"},
        {"manifest over the file-size limit",
         {"manifest", "build", dir / "site", "-o", dir / "out/db"},
         FileSizeLimit(64),
         "write " + (dir / "out/db") + ": File too large"},
        {"bundle over the file-size limit",
         {"bundle", "build", dir / "spec.json", "-o", dir / "out/b.bundle"},
         FileSizeLimit(100),
         "File too large"},
        {"prefix over the file-size limit",
         {"bundle", "manifest", dir / "spec.json", "-o", dir / "out/m.bundle", "--offset", "100000"},
         FileSizeLimit(4096),
         "File too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = RunHotboot(c.args, c.options);
        // Writing past the file-size limit raises SIGXFSZ, which by default kills the process. The
        // tool has to get the failed write as an error and exit by itself with 1.
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_EQ(Lines(result.err), 1u) << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        // Only a failed file write has to leave out/ as it was. Comparing the whole listing
        // catches a temporary under any name, as well as a partial target.
        if (c.options.fileSizeLimit) {
            std::vector<std::string> left;
            for (const auto& entry : std::filesystem::directory_iterator(dir / "out"))
                left.push_back(entry.path().filename().string());
            EXPECT_EQ(left, std::vector<std::string>{"keep"});
        }
        // A case whose report fails may have written its manifest already, and that file would
        // spoil the listing of a later case. Removing a missing file is no error.
        std::filesystem::remove(dir / "out/db");
    }
}

}  // namespace
