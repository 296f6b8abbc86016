/*
 * Runs a BodyStore with real worker threads and checks the files it leaves in a temporary folder.
 * A body is begun for a target path, fed in pieces, then finished and committed, or abandoned on
 * the way. The outcome of a finish reaches the test through the player's frames, so the tests run
 * frames until the operation is done before they read it. Listing the folder shows whether a
 * temporary still stands beside the target.
 */
#include "launcher/update/body_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>

#include "engine/player.hpp"
#include "framework/core/util.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

// A digest that cannot be computed becomes an empty string, so callers get a plain string and not
// an optional.
std::string Md5(const std::string& body) { return Framework::Util::GetMd5Hash(std::string_view(body)).value_or(""); }

// The order of a directory iterator is unspecified, so the names are sorted; lists compared with
// the result must be sorted too.
std::vector<std::string> NamesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The worker threads run on their own; the player's frames bring their outcomes.
class BodyStoreThreadTest : public ::testing::Test {
protected:
    BodyStoreThreadTest() : player(Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}) {}

    // A failed ASSERT_TRUE returns from this helper alone, and the test that called it goes on.
    void Await(const std::shared_ptr<BodyStore::Finished>& finished) {
        ASSERT_TRUE(player.RunUntil([&] { return finished->isDone(); }, 20));
    }
    // What the workers release after a commit goes a little later.
    void AwaitNames(const std::vector<std::string>& names) {
        EXPECT_TRUE(player.RunUntil([&] { return NamesIn(dir.path()) == names; }, 20))
            << testing::PrintToString(NamesIn(dir.path()));
    }

    // Stores made as locals of a test are destroyed before these members, so the player and the
    // folder are still there while a store shuts down.
    Engine::Player player;
    TestSupport::TempDir dir;
};

TEST_F(BodyStoreThreadTest, BodiesArriveWholeInTheirOwnFilesWhateverThePieces) {
    struct Case {
        std::string name;
        std::string body;
        std::size_t piece;
    };
    std::string large(300000, '\0');
    // The bytes run 0, 138, 25 and so on, and repeat after 251. Since 251 does not divide the
    // piece size of 1000, neighbouring pieces differ and a swap between them would show in the
    // file.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7919 % 251);
    const std::vector<Case> cases = {
        {"empty", "", 1},
        {"small", "hello", 2},
        {"one-more-than-a-write", std::string(64 * 1024 + 1, 'w'), 16 * 1024},
        {"large-in-small-pieces", large, 1000},
        {"large-in-one-piece", large, large.size()},
    };
    // A queue limit of one write: the main thread waits for the workers again and again.
    BodyStore store(2, 1);
    // One target exists beforehand, so the commit has to replace a file there and create one for
    // the other names.
    TestSupport::WriteFile(dir.path() / "small", "the old content");
    std::vector<std::shared_ptr<BodyStore::Body>> bodies;
    for (const auto& c : cases) bodies.push_back(store.Begin(dir.path() / c.name, true, 0644));
    // Pieces of all the bodies in turn: each worker keeps its bodies' order.
    for (std::size_t offset = 0;; ) {
        bool more = false;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto& c = cases[i];
            const std::size_t at = offset * c.piece;
            if (at >= c.body.size()) continue;
            more = true;
            std::string error;
            ASSERT_TRUE(bodies[i]->Append(std::string_view(c.body).substr(at, c.piece), error)) << error;
        }
        if (!more) break;
        ++offset;
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        // The empty body is finished without an expected digest and must report none. A body with
        // bytes reports its digest even when none was expected, as the "unverified" case of the
        // next test shows.
        const auto finished = bodies[i]->Finish(true, c.body.empty() ? std::nullopt : std::optional(Md5(c.body)));
        Await(finished);
        const auto& outcome = finished->outcome();
        EXPECT_TRUE(outcome.ready) << outcome.storeError;
        EXPECT_EQ(outcome.size, c.body.size());
        EXPECT_EQ(outcome.digest, c.body.empty() ? std::nullopt : std::optional(Md5(c.body)));
        std::string error;
        ASSERT_TRUE(finished->Commit(&error)) << error;
        EXPECT_EQ(TestSupport::ReadFile(dir.path() / c.name), c.body);
        names.push_back(c.name);
    }
    std::sort(names.begin(), names.end());
    AwaitNames(names);
}

TEST_F(BodyStoreThreadTest, MismatchFailureAndUnkeptBodiesLeaveTheTargetAndNoTemporary) {
    BodyStore store(2, 1 << 20);
    TestSupport::WriteFile(dir.path() / "f", "old");
    struct Case {
        const char* what;
        std::filesystem::path target;
        bool keep;
        std::optional<std::string> md5;
        bool ready;
        const char* error;  // part of the store error, or empty
    };
    // The mismatch and the unkept body name no error text, so for them the test looks at the ready
    // flag and not at storeError.
    const Case cases[] = {
        {"digest mismatch", dir.path() / "f", true, Md5("other"), false, ""},
        {"not kept", dir.path() / "f", false, Md5("new"), false, ""},
        {"no folder", dir.path() / "missing" / "f", true, Md5("new"), false, "No such file"},
        {"unverified", dir.path() / "f", true, std::nullopt, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto body = store.Begin(c.target, true, 0644);
        std::string error;
        // The result is not looked at here; the four cases are judged by the outcome that Finish
        // brings.
        body->Append("new", error);
        const auto finished = body->Finish(c.keep, c.md5);
        Await(finished);
        const auto& outcome = finished->outcome();
        EXPECT_EQ(outcome.ready, c.ready);
        // The first character of an empty text is the terminating zero, so this is true just for
        // the case that names an error.
        if (*c.error) {
            EXPECT_NE(outcome.storeError.find(c.error), std::string::npos) << outcome.storeError;
        }
        if (*c.error) {
            EXPECT_NE(outcome.storeError.find(c.target.string()), std::string::npos) << outcome.storeError;
        }
        // The digest is that of the bytes received, even on a mismatch: the first case expects
        // Md5("other") and the outcome still reports Md5("new").
        if (!*c.error && c.keep) {
            EXPECT_EQ(outcome.digest, Md5("new"));
        }
        if (!c.ready) {
            EXPECT_FALSE(finished->Commit(&error));
        }
        if (c.ready) {
            ASSERT_TRUE(finished->Commit(&error)) << error;
            EXPECT_EQ(TestSupport::ReadFile(dir.path() / "f"), "new");
            // Puts the old content back, so that the check at the end of the loop holds for this
            // case as well.
            TestSupport::WriteFile(dir.path() / "f", "old");
        }
        AwaitNames({"f"});
        EXPECT_EQ(TestSupport::ReadFile(dir.path() / "f"), "old");
    }
}

TEST_F(BodyStoreThreadTest, AbandonedBodiesAndAGoingStoreLeaveNoTemporary) {
    TestSupport::WriteFile(dir.path() / "f", "old");
    std::string error;
    // Declared outside the block so that this body outlives its store and can be finished after
    // the store is gone.
    std::shared_ptr<BodyStore::Body> survivor;
    {
        BodyStore store(2, 1 << 20);
        // More than one write, so the worker opens the temporary; abandoned once it has.
        auto midway = store.Begin(dir.path() / "f", true, 0644);
        ASSERT_TRUE(midway->Append(std::string(300000, 'a'), error));
        // Two names are the target and the open temporary.
        ASSERT_TRUE(player.RunUntil([&] { return NamesIn(dir.path()).size() == 2; }, 20));
        // No frame runs between this call and the listing, so the temporary must be gone when
        // Abandon returns.
        midway->Abandon();
        EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"f"}) << "abandoning waits for the worker";

        // Abandoned while its end is queued: the operation may never complete, and nothing is stored.
        {
            auto ending = store.Begin(dir.path() / "f", true, 0644);
            ASSERT_TRUE(ending->Append("new", error));
            const auto finished = ending->Finish(true, Md5("new"));
            ending->Abandon();
            player.RunFrames(3);
            // Whether the worker got to the end before the abandoning is a matter of timing, so
            // both results pass. If it did, the outcome is ready, but without a Commit the target
            // keeps its old content.
            if (finished->isDone()) {
                EXPECT_TRUE(finished->outcome().ready);
            }
        }
        AwaitNames({"f"});
        EXPECT_EQ(TestSupport::ReadFile(dir.path() / "f"), "old");

        // This body still has its temporary open when the closing brace destroys the store.
        survivor = store.Begin(dir.path() / "f", true, 0644);
        ASSERT_TRUE(survivor->Append(std::string(300000, 'b'), error));
        ASSERT_TRUE(player.RunUntil([&] { return NamesIn(dir.path()).size() == 2; }, 20));
    }
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"f"}) << "the store's end drops what it held";
    EXPECT_EQ(TestSupport::ReadFile(dir.path() / "f"), "old");
    // With the store gone no worker is left to complete anything, so the operation must come back
    // already done, without a frame.
    const auto finished = survivor->Finish(true, std::nullopt);
    EXPECT_TRUE(finished->isDone());
    EXPECT_FALSE(finished->outcome().ready);
    EXPECT_NE(finished->outcome().storeError.find("closed"), std::string::npos) << finished->outcome().storeError;
}

// A full queue does not hold the main thread: the piece is not taken, and the worker that drains
// the queue completes the operation the transfer waits for, in a frame.
TEST_F(BodyStoreThreadTest, AFullQueuePausesThePieceUntilTheDrainedQueueOffersRoom) {
    std::promise<void> disk;
    // The hook may run for several writes, and a shared future can be waited on repeatedly: once
    // the promise is set, later waits return at once.
    const std::shared_future<void> diskReady = disk.get_future().share();
    BodyStore store({.workers = 1, .maxQueuedBytes = 1, .beforeWrite = [diskReady] { diskReady.wait(); }});
    auto body = store.Begin(dir.path() / "f", true, 0644);
    const std::string first(300000, '1'), second(300000, '2');
    std::string error;
    std::shared_ptr<Engine::AsyncOperation> room;
    // The piece has 300000 bytes against a limit of 1. If an empty queue refused it, a piece
    // larger than the limit could never be stored.
    EXPECT_EQ(body->Append(first, error, &room), BodyStore::Receipt::Taken) << "an empty queue takes any piece";
    EXPECT_EQ(room, nullptr);
    ASSERT_EQ(body->Append(second, error, &room), BodyStore::Receipt::Paused);
    ASSERT_NE(room, nullptr);
    std::shared_ptr<Engine::AsyncOperation> again;
    EXPECT_EQ(body->Append(second, error, &again), BodyStore::Receipt::Paused);
    EXPECT_EQ(again, room) << "the paused transfers wait for one operation";
    player.RunFrames(3);
    EXPECT_FALSE(room->isDone()) << "the worker still holds the first write";

    disk.set_value();
    ASSERT_TRUE(player.RunUntil([&] { return room->isDone(); }, 20));
    room.reset();
    // A paused piece was not taken, so the caller offers the same one again. The digest over both
    // pieces would expose one that was lost or stored twice.
    EXPECT_EQ(body->Append(second, error, &room), BodyStore::Receipt::Taken);
    const auto finished = body->Finish(true, Md5(first + second));
    Await(finished);
    ASSERT_TRUE(finished->outcome().ready) << finished->outcome().storeError;
    ASSERT_TRUE(finished->Commit(&error)) << error;
    EXPECT_EQ(TestSupport::ReadFile(dir.path() / "f"), first + second);
}

// An appended body writes into its target piece by piece and keeps what it wrote when it is cut
// off; a truncated one starts the target afresh. Neither leaves a temporary.
TEST_F(BodyStoreThreadTest, AppendedBodiesGrowTheTargetInPlaceAndKeepWhatTheyWrote) {
    struct Case {
        const char* what;
        BodyStore::Mode mode;
        std::optional<std::string> before;
        bool abandon;
        std::string after;
    };
    const Case cases[] = {
        {"appended", BodyStore::Mode::Append, "old", false, "oldnew"},
        {"appended to nothing", BodyStore::Mode::Append, std::nullopt, false, "new"},
        {"truncated", BodyStore::Mode::Truncate, "old", false, "new"},
        {"appended and cut off", BodyStore::Mode::Append, "old", true, "oldnew"},
    };
    BodyStore store(2, 1 << 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir.path() / "f");
        if (c.before) TestSupport::WriteFile(dir.path() / "f", *c.before);
        auto body = store.Begin(dir.path() / "f", false, 0644, c.mode);
        std::string error;
        ASSERT_TRUE(body->Append("ne", error)) << error;
        ASSERT_TRUE(body->Append("w", error)) << error;
        if (c.abandon) {
            // The bytes must show up in the target before any Finish or Commit. Abandoning earlier
            // would leave the result to how far the worker had got.
            ASSERT_TRUE(player.RunUntil([&] { return TestSupport::ReadFile(dir.path() / "f") == c.after; }, 20));
            body->Abandon();
        } else {
            const auto finished = body->Finish(true, std::nullopt);
            Await(finished);
            EXPECT_TRUE(finished->outcome().ready) << finished->outcome().storeError;
            // The size counts the 3 bytes of this body, not the 6 of "oldnew".
            EXPECT_EQ(finished->outcome().size, 3u);
            EXPECT_TRUE(finished->Commit(&error)) << error;
        }
        EXPECT_EQ(TestSupport::ReadFile(dir.path() / "f"), c.after);
        EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"f"});
    }
}

}  // namespace
