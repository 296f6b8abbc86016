/*
 * Checks the file helpers against a real file system: each test makes its own temporary directory,
 * calls Files on paths in it, and inspects both the answer and what is left on disk. Writes are
 * expected to go through a temporary file renamed over the target, so several tests look for
 * leftovers with TempFilesIn. Failures are expected as a false or empty result with a reason in an
 * optional error string, not as exceptions. Two tests need a second actor: a forked child killed
 * in mid-write, and a thread that feeds a fifo.
 */
#include "engine/platform/files.hpp"

#include "engine/platform/atomic_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <thread>

#include "tests/engine/platform/platform_test_support.hpp"

using Engine::Files;
using PlatformTest::TempDir;

namespace {

std::vector<std::uint8_t> Filled(std::size_t size, std::uint8_t value) { return std::vector<std::uint8_t>(size, value); }

// Looks in the directory itself and not below it, so a temporary is found only if it sits directly
// in dir, as it does next to a target there.
std::vector<std::string> TempFilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> temps;
    for (const auto& file : Files::ListFiles(dir))
        if (Engine::AtomicFile::IsTemporaryName(file.filename().string())) temps.push_back(file.string());
    return temps;
}

}  // namespace

TEST(Files, WritesReadsListsAndDeletes) {
    TempDir dir;
    auto nested = dir / "a/b/c";
    ASSERT_TRUE(Files::CreateDirectories(nested));
    ASSERT_TRUE(Files::WriteAllText(nested / "one.txt", "first"));
    ASSERT_TRUE(Files::WriteAllText(dir / "a/top.txt", "top"));
    ASSERT_TRUE(Files::WriteAllText(nested / "one.txt", "replaced"));

    EXPECT_EQ(Files::ReadAllText(nested / "one.txt"), "replaced");
    EXPECT_EQ(Files::ListFiles(dir / "a"), std::vector<Files::Path>{dir / "a/top.txt"});
    // Vectors compare element by element, so the order counts too: a/b/c/one.txt sorts before
    // a/top.txt.
    EXPECT_EQ(Files::ListFiles(dir / "a", true), (std::vector<Files::Path>{nested / "one.txt", dir / "a/top.txt"}));
    EXPECT_TRUE(Files::ListFiles(dir / "missing", true).empty());

    EXPECT_TRUE(Files::Delete(dir / "a"));
    EXPECT_FALSE(Files::Exists(dir / "a"));
    EXPECT_TRUE(Files::Delete(dir / "a")) << "deleting what is not there leaves nothing there";
}

TEST(Files, ReadsComeInPieces) {
    TempDir dir;
    std::string error;
    // The callback would accept any piece, so the false answer can only come from the directory
    // being unreadable as a file.
    EXPECT_FALSE(Files::ReadPieces(dir.path(), [](std::span<const std::uint8_t>) { return true; }, &error));
    EXPECT_NE(error.find("is a directory"), std::string::npos) << error;

    const std::string big(200000, 'p');
    ASSERT_TRUE(Files::WriteAllText(dir / "big", big));
    std::string joined;
    int pieces = 0;
    EXPECT_TRUE(Files::ReadPieces(dir / "big", [&](std::span<const std::uint8_t> piece) {
        joined.append(piece.begin(), piece.end());
        ++pieces;
        return true;
    }));
    EXPECT_EQ(joined, big);
    EXPECT_GT(pieces, 1);
    // A callback that answers false makes the whole call fail, although the file itself is
    // readable.
    EXPECT_FALSE(Files::ReadPieces(dir / "big", [](std::span<const std::uint8_t>) { return false; }));
}

// What a killed writer left is swept by the first write into that directory; other files stay.
TEST(Files, FirstWriteIntoADirectoryRemovesTheLeftoversOfEndedProcesses) {
    TempDir dir;
    ASSERT_TRUE(Files::CreateDirectories(dir / "data"));
    // The stream is a temporary object, so the file is flushed and closed by the end of the
    // statement. The number after .~tmp- is larger than any process id Linux hands out, so its
    // writer counts as ended. The next file has a similar tail without that marker and must
    // survive.
    std::ofstream(dir / "data/settings.~tmp-2147483646-7") << "half";
    std::ofstream(dir / "data/notes.part-99999999-1") << "mine";
    ASSERT_TRUE(Files::WriteAllText(dir / "data/settings", "whole"));
    EXPECT_FALSE(Files::Exists(dir / "data/settings.~tmp-2147483646-7"));
    EXPECT_EQ(Files::ReadAllText(dir / "data/notes.part-99999999-1"), "mine");
}

TEST(Files, FailuresAnswerFalseWithAReasonAndLeaveNoTemporary) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(Files::ReadAllBytes(dir / "missing", &error));
    EXPECT_NE(error.find("missing"), std::string::npos);

    // The string still holds the previous reason; clearing it makes sure the text found below
    // comes from this call.
    error.clear();
    EXPECT_FALSE(Files::WriteAllText(dir / "no/such/dir/file", "x", &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;

    // The rename fails over a non-empty directory: the temporary must not stay behind.
    ASSERT_TRUE(Files::CreateDirectories(dir / "occupied"));
    ASSERT_TRUE(Files::WriteAllText(dir / "occupied/inside", "x"));
    EXPECT_FALSE(Files::WriteAllText(dir / "occupied", "new", &error));
    EXPECT_TRUE(TempFilesIn(dir.path()).empty());
    EXPECT_EQ(Files::ReadAllText(dir / "occupied/inside"), "x");

    ASSERT_TRUE(Files::WriteAllText(dir / "plain", "x"));
    EXPECT_FALSE(Files::CreateDirectories(dir / "plain/sub", &error));
}

TEST(Files, WriteKeepsTheRequestedPermissions) {
    TempDir dir;
    // 0600 grants nothing to group or others, so a usual umask such as 022 takes no bits away and
    // the exact comparison below holds.
    ASSERT_TRUE(Files::WriteAllText(dir / "secret", "s", nullptr, 0600));
    auto perms = std::filesystem::status(dir / "secret").permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A writer killed at any point of an atomic write leaves the old content or the new one under
// the real name, never a torn file.
TEST(Files, KilledAtomicWriteNeverLeavesATornFile) {
    constexpr std::size_t kSize = 8 * 1024 * 1024;
    TempDir dir;
    auto target = dir / "big.bin";
    ASSERT_TRUE(Files::WriteAllBytes(target, Filled(kSize, 'A')));

    for (int round = 0; round < 3; ++round) {
        // The child writes to acks[1] and the parent reads from acks[0]. Each closes the end it
        // does not use, so the parent's read returns 0 instead of blocking if the child dies
        // early.
        int acks[2];
        ASSERT_EQ(::pipe(acks), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(acks[0]);
            auto a = Filled(kSize, 'A'), b = Filled(kSize, 'B');
            // The child stays in this loop until it is killed and never returns into the test
            // runner. The target starts as A, so i = 0 writes B, i = 1 writes A, and so on; the
            // wrap from 255 to 0 keeps the alternation.
            for (std::uint8_t i = 0;; ++i) {
                char started = 1;
                if (::write(acks[1], &started, 1) != 1) ::_exit(1);
                Files::WriteAllBytes(target, i % 2 ? a : b);
            }
        }
        ::close(acks[1]);
        char started = 0;
        ASSERT_EQ(::read(acks[0], &started, 1), 1);
        // Kill once a temporary file is on the way: the write is under way at that moment.
        while (TempFilesIn(dir.path()).empty()) std::this_thread::yield();
        PlatformTest::KillAndReap(child);
        ::close(acks[0]);

        auto content = Files::ReadAllBytes(target);
        ASSERT_TRUE(content);
        ASSERT_EQ(content->size(), kSize);
        // The size check above makes front() valid. If every byte equals the first one, the file
        // cannot be a mixture of A and B.
        std::uint8_t first = content->front();
        EXPECT_TRUE(first == 'A' || first == 'B');
        EXPECT_TRUE(std::all_of(content->begin(), content->end(), [&](std::uint8_t c) { return c == first; }));
        // A leftover from this round would end the next round's wait loop at once, and that child
        // could be killed before its write had begun.
        for (const auto& temp : TempFilesIn(dir.path())) std::filesystem::remove(temp);
    }
}

TEST(Files, ReadAtMostRefusesWhatIsLargerThanTheLimitWithoutReadingOn) {
    TempDir dir;
    ASSERT_TRUE(Files::WriteAllText(dir / "ten", "0123456789"));
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A writer that keeps the pipe open and full: only the limit ends the read.
    std::thread writer([path = dir / "fifo"] {
        // Ends on EPIPE once the reader is gone, without a signal for the whole test binary.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        // The mask covers this thread alone. With SIGPIPE blocked, a write to a pipe without
        // readers returns -1, which ends the loop below.
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        // Opening a fifo for writing blocks until someone opens it for reading, so the thread
        // waits here until the fifo case is reached.
        const int fd = ::open(path.c_str(), O_WRONLY);
        const std::vector<char> chunk(4096, 'x');
        while (fd >= 0 && ::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        if (fd >= 0) ::close(fd);
    });
    struct Case {
        std::string path;
        std::uint64_t limit;
        std::optional<std::size_t> size;  // nullopt: refused
        std::string reason;
    };
    // Ten bytes pass a limit of 10 and are refused at 9, so the limit itself is still allowed.
    // /dev/zero never ends and reports no useful size, so its refusal has to come from counting
    // the bytes read.
    const Case cases[] = {
        {dir / "ten", 10, 10, ""},
        {dir / "ten", 9, std::nullopt, "larger than the limit of 9 bytes"},
        {"/dev/null", 0, 0, ""},
        {"/dev/zero", 100000, std::nullopt, "read /dev/zero: larger than the limit of 100000 bytes"},
        {dir / "fifo", 100000, std::nullopt, "larger than the limit"},
        {dir.path(), 100, std::nullopt, "is a directory"},
        {dir / "missing", 100, std::nullopt, "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " at most " + std::to_string(c.limit));
        std::string error;
        const auto bytes = Files::ReadAtMost(c.path, c.limit, &error);
        if (c.size) {
            EXPECT_TRUE(bytes) << error;
            // EXPECT_TRUE does not stop the test, so an empty result must not be dereferenced
            // here.
            EXPECT_EQ(bytes ? bytes->size() : 0, *c.size);
        } else {
            EXPECT_FALSE(bytes);
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
    }
    // The writer ends only after the fifo case has opened and closed the reading end; without that
    // case this join would wait forever.
    writer.join();
}
