/*
 * These tests check that a file written through AtomicFile shows up under its target name whole
 * and on commit, and that no temporary stays behind. Content first goes to a temporary in the
 * target's directory; Commit puts it in place, while Discard or destruction removes it. The
 * temporary's name carries the id of its process, which lets RemoveLeftovers tell what an ended
 * process left from what a running one may still write. Each test works in its own TempDir and
 * judges by the names and contents found there.
 */
#include "engine/platform/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "engine/platform/files.hpp"
#include "tests/engine/platform/platform_test_support.hpp"

using Engine::AtomicFile;
using Engine::Files;
using PlatformTest::TempDir;

namespace {

std::vector<std::string> NamesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& file : Files::ListFiles(dir)) names.push_back(file.filename().string());
    return names;
}

}  // namespace

TEST(AtomicFile, TemporaryNamesHaveOneShapeThatNamesTheirProcess) {
    struct Case {
        const char* name;
        std::optional<pid_t> owner;
    };
    // The shape is ".~tmp-", a process id, "-" and a number, at the very end of the name. The last
    // such marker counts, so "a.~tmp-1-2.~tmp-3-4" belongs to process 3. An id of 0, a missing or
    // non-digit part, trailing characters and an id too large for its type all give no owner.
    const Case cases[] = {
        {"x.~tmp-123-4", 123},
        {"a.~tmp-1-2.~tmp-3-4", 3},
        {".~tmp-7-0", 7},
        {"notes.part-99999999-1", std::nullopt},
        {"x.tmp-123-4", std::nullopt},
        {"x.~tmp-0-1", std::nullopt},
        {"x.~tmp-12-", std::nullopt},
        {"x.~tmp--1", std::nullopt},
        {"x.~tmp-1a-1", std::nullopt},
        {"x.~tmp-1-2x", std::nullopt},
        {"x.~tmp-99999999999999999999-1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AtomicFile::TemporaryOwner(c.name), c.owner) << c.name;

    TempDir dir;
    // File names are commonly limited to 255 bytes. This one fits, but with ".~tmp-" added it is
    // already 256 long before the process id, so the temporary cannot simply append to the full
    // target name.
    const std::string longName(250, 'n');
    for (const std::string& name : {std::string("plain"), longName}) {
        auto file = AtomicFile::Begin(dir / name);
        ASSERT_TRUE(file) << name.size();
        EXPECT_EQ(file->temporaryPath().parent_path(), dir.path());
        EXPECT_EQ(AtomicFile::TemporaryOwner(file->temporaryPath().filename().string()), ::getpid());
        ASSERT_TRUE(file->Write("x"));
        EXPECT_TRUE(file->Commit(AtomicFile::Durability::Unsynced));
    }
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{longName, "plain"}));
}

TEST(AtomicFile, TheTargetChangesOnlyOnCommit) {
    TempDir dir;
    const auto target = dir / "f";
    ASSERT_TRUE(Files::WriteAllText(target, "old"));
    for (auto durability : {AtomicFile::Durability::Synced, AtomicFile::Durability::Unsynced}) {
        auto file = AtomicFile::Begin(target);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->Write("new ") && file->Write(std::string_view("content")));
        // "new " has 4 bytes and "content" has 7: the size adds up over several writes.
        EXPECT_EQ(file->size(), 11u);
        EXPECT_EQ(Files::ReadAllText(target), "old") << "visible before the commit";
        ASSERT_TRUE(file->Commit(durability));
        EXPECT_EQ(Files::ReadAllText(target), "new content");
        // Puts the old content back, so that the second durability starts from the same state and
        // the block below can check for "old" again.
        ASSERT_TRUE(Files::WriteAllText(target, "old"));
    }

    {
        auto discarded = AtomicFile::Begin(target);
        ASSERT_TRUE(discarded && discarded->Write("lost"));
        auto moved = std::move(*discarded);  // the moved-to object owns the temporary
        // The moved-from object must be closed, or two objects would both deal with the same
        // temporary when the block ends.
        EXPECT_FALSE(discarded->open());
    }
    EXPECT_EQ(Files::ReadAllText(target), "old");
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"f"}) << "a temporary was left";

    std::string error;
    auto closed = AtomicFile::Begin(target);
    // The object outlives its temporary here: after Discard it can still be called, but writing
    // and committing fail and report an error.
    closed->Discard();
    EXPECT_FALSE(closed->Write("x", &error));
    EXPECT_FALSE(closed->Commit(AtomicFile::Durability::Unsynced, &error));
    EXPECT_NE(error.find(target.string()), std::string::npos) << error;
    // A missing parent directory is not created: Begin fails at once, before anything is written.
    EXPECT_FALSE(AtomicFile::Begin(dir / "missing/f", &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// A prepared commit keeps the old content under a temporary's name until it is released, so a
// reader that opened the old file and the sweeper of a later run both see only whole files.
TEST(AtomicFile, PreparedCommitKeepsTheOldContentAsideUntilReleased) {
    TempDir dir;
    const auto target = dir / "f";
    ASSERT_TRUE(Files::WriteAllText(target, "old"));
    auto file = AtomicFile::Begin(target);
    ASSERT_TRUE(file && file->Write("new"));
    file->PrepareCommit();
    // Preparing alone does not touch what readers see; the target changes at the commit below.
    EXPECT_EQ(Files::ReadAllText(target), "old");
    ASSERT_TRUE(file->Commit(AtomicFile::Durability::Unsynced));
    EXPECT_EQ(Files::ReadAllText(target), "new");
    const auto names = NamesIn(dir.path());
    ASSERT_EQ(names.size(), 2u);
    // The listing may give the two files in either order, so the one that is not the target is
    // picked.
    const std::string aside = names[0] == "f" ? names[1] : names[0];
    EXPECT_TRUE(AtomicFile::IsTemporaryName(aside)) << aside;
    EXPECT_EQ(Files::ReadAllText(dir / aside), "old");
    file->ReleaseRetired();
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"f"});

    // Without a target nothing is kept; discarded, or gone without a commit, nothing stays either.
    for (const bool existing : {false, true}) {
        if (existing) {
            ASSERT_TRUE(Files::WriteAllText(dir / "g", "old g"));
        }
        {
            // Prepared but not committed: the end of this block has to remove both the new content
            // and whatever was kept aside of the old.
            auto fresh = AtomicFile::Begin(dir / "g");
            ASSERT_TRUE(fresh && fresh->Write("g"));
            fresh->PrepareCommit();
        }
        // "f" from above is still there. In the first pass "g" was not committed, so one file is
        // left; in the second the old "g" remains beside it, which makes two.
        EXPECT_EQ(NamesIn(dir.path()).size(), existing ? 2u : 1u) << existing;
        if (existing) {
            EXPECT_EQ(Files::ReadAllText(dir / "g"), "old g");
        }
    }
}

// What a killed process leaves is removed by the next sweep; what a running process (this one or
// another) may still be writing, and every name of another shape, stays.
TEST(AtomicFile, SweeperRemovesOnlyTheLeftoversOfEndedProcesses) {
    TempDir dir;
    // A real child process gives a temporary whose process id belonged to a running process and no
    // longer does.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto file = AtomicFile::Begin(dir / "crashed");
        // _exit skips destructors. A normal return would destroy the AtomicFile and remove the
        // very leftover that the test needs.
        if (file && file->Write("half")) ::_exit(0);  // ends without commit or discard
        ::_exit(1);
    }
    int status = 0;
    // Until it is waited for, an ended child keeps its process id as a zombie and could still pass
    // for running, so this must come before the sweep.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(NamesIn(dir.path()).size(), 1u);

    auto mine = AtomicFile::Begin(dir / "mine");
    ASSERT_TRUE(mine);
    // Two names do not have the shape of a temporary, one belongs to the parent process, which is
    // still running, and one is this process's own open temporary.
    const std::vector<std::string> kept = {"notes.part-99999999-1", "stored.~tmp-x-1",
                                           "y.~tmp-" + std::to_string(::getppid()) + "-1",
                                           mine->temporaryPath().filename().string()};
    for (const auto& name : kept) {
        // The temporary of "mine" exists already and must not be overwritten, since it is
        // committed later.
        if (!Files::Exists(dir / name)) {
            std::ofstream(dir / name) << "keep";  // not through Files, whose first write sweeps
        }
    }
    // The name has the right shape and an id far above what Linux hands out, so no running process
    // owns it. It stays because it is a directory, not because of its name.
    ASSERT_TRUE(Files::CreateDirectories(dir / "d.~tmp-2147483646-1"));

    // The child's file is the one leftover that may go, so the count is 1 although several other
    // names look similar.
    EXPECT_EQ(AtomicFile::RemoveLeftovers(dir.path()), 1u);
    auto names = NamesIn(dir.path());
    std::sort(names.begin(), names.end());
    auto expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(Files::IsDirectory(dir / "d.~tmp-2147483646-1"));
    EXPECT_TRUE(mine->Commit(AtomicFile::Durability::Unsynced)) << "the sweep took a temporary in use";
    // A directory that does not exist counts as nothing to remove.
    EXPECT_EQ(AtomicFile::RemoveLeftovers(dir / "missing"), 0u);
}
