#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/condition_wake_source.hpp"
#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"

using namespace Engine;

namespace {
class Host : public Component {};

// Frames the loop runs while a routine waits 50 ms of real time.
long long FramesDuringARealTimeWait(Player& player) {
    auto* host = GameObject::Create("host")->AddComponent<Host>();
    bool done = false;
    host->StartCoroutine([](bool& done) -> Routine {
        co_await WaitForSecondsRealtime{0.05};
        done = true;
    }(done));
    const long long before = player.frameCount();
    EXPECT_TRUE(player.RunUntil([&] { return done; }, 5.0));
    return player.frameCount() - before;
}
}  // namespace

// The loop sleeps in its wake source while nothing is due: a real-clock wait of a few tens of
// milliseconds takes a handful of frames, not thousands.
TEST(PlayerTest, IdleLoopBlocksInsteadOfSpinning) {
    Player player;
    EXPECT_LE(FramesDuringARealTimeWait(player), 5);
}

// A component on an inactive object cannot start yet, so it gives the loop nothing to do.
TEST(PlayerTest, InactiveComponentWaitingToStartDoesNotKeepTheLoopBusy) {
    Player player;
    auto* hidden = GameObject::Create("hidden");
    hidden->SetActive(false);
    hidden->AddComponent<Host>();
    EXPECT_LE(FramesDuringARealTimeWait(player), 5);
}

// Counts what the loop asks of its wake source.
class CountingWakeSource final : public WakeSource {
public:
    void Process() override {}
    void Wait(double timeoutSeconds) override {
        ++waits;
        inner.Wait(timeoutSeconds);
    }
    void Wakeup() override {
        ++wakeups;
        inner.Wakeup();
    }
    std::atomic<int> waits{0}, wakeups{0};
    ConditionWakeSource inner;
};

// A frame that asks for the next one (as tweens and finished operations do) gets it at once, even
// under a frame rate cap, without a system call on the wake source for it; another thread's request
// still goes through the source.
TEST(PlayerTest, FrameAskedForFromInsideAFrameFollowsAtOnceWithoutWakingTheSource) {
    Player player{PlayerOptions{.frameRateCap = 1}};
    CountingWakeSource source;
    player.SetWakeSource(&source);
    player.RunFrame();
    int asked = 0;
    const Connection hook = player.AddFrameHook([&] {
        if (asked < 30) {
            ++asked;
            player.RequestFrame();
        }
    });
    // At one frame a second, a wait between these frames would take half a minute.
    EXPECT_TRUE(player.RunUntil([&] { return asked == 30; }, 5.0));
    EXPECT_EQ(source.wakeups.load(), 0);
    EXPECT_EQ(source.waits.load(), 0);

    std::thread producer([&] { player.RequestFrame(); });
    producer.join();
    EXPECT_EQ(source.wakeups.load(), 1);
    player.SetWakeSource(nullptr);
}

TEST(PlayerTest, WakeupFromAnotherThreadEndsTheWait) {
    Player player;
    player.RunFrame();
    std::atomic<bool> flag{false};
    std::thread producer([&] {
        flag = true;
        player.RequestFrame();
    });
    EXPECT_TRUE(player.RunUntil([&] { return flag.load(); }, 5.0));
    producer.join();
}

// A producer thread keeps waking the loop while the main thread swaps wake sources and frees the
// ones it swapped out.
TEST(PlayerTest, WakeSourcesMaySwapWhileAnotherThreadRequestsFrames) {
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        while (!stop.load()) player.RequestFrame();
    });
    for (int i = 0; i < 2000; ++i) {
        auto source = std::make_unique<ConditionWakeSource>();
        player.SetWakeSource(source.get());
        player.SetWakeSource(nullptr);
    }
    stop = true;
    producer.join();
}

TEST(PlayerTest, QuitEndsRunWithItsCode) {
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    int frames = 0;
    const Connection hook = player.AddFrameHook([&] {
        if (++frames == 3) player.Quit(7);
    });
    EXPECT_EQ(player.Run(), 7);
    EXPECT_EQ(frames, 3);
}

// The running hook reads its captures after the hook list has grown under it; hooks added during
// the pass wait for the next frame, and a hook may end its own and others' connections.
TEST(PlayerTest, FrameHooksMayAddAndDisconnectHooksWhileTheyRun) {
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    int calls = 0, added = 0, later = 0;
    std::vector<Connection> more;
    Connection laterHook;
    Connection first = player.AddFrameHook([&player, &more, counter = &calls, addedCalls = &added] {
        for (int i = 0; i < 64; ++i) more.push_back(player.AddFrameHook([addedCalls] { ++*addedCalls; }));
        ++*counter;
    });
    Connection stopper = player.AddFrameHook([&] {
        first.Disconnect();
        stopper.Disconnect();
        laterHook.Disconnect();
    });
    laterHook = player.AddFrameHook([&] { ++later; });
    player.RunFrames(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(later, 0) << "a hook disconnected earlier in the pass still ran";
    EXPECT_EQ(added, 64) << "hooks added in the first frame run from the second on";
    more.clear();
    player.RunFrames(1);
    EXPECT_EQ(added, 64);
}

// A connection that outlives its player disconnects nothing, and a moved one keeps the hook.
TEST(PlayerTest, HookConnectionsOutliveTheirPlayerAndMove) {
    Connection outliving;
    int calls = 0;
    {
        Player player{PlayerOptions{.clock = ClockKind::Manual}};
        Connection moved = player.AddFrameHook([&] { ++calls; });
        outliving = std::move(moved);
        EXPECT_FALSE(moved.IsConnected());
        player.RunFrames(1);
        EXPECT_TRUE(outliving.IsConnected());
    }
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(outliving.IsConnected());
    outliving.Disconnect();
}

TEST(PlayerTest, NewestLivePlayerIsCurrentWhateverOrderTheyGoIn) {
    class NotesItsPlayer final : public Component {
    public:
        Player** seen = nullptr;

    protected:
        void OnDestroy() override { *seen = Player::Current(); }
    };
    auto first = std::make_unique<Player>(PlayerOptions{.clock = ClockKind::Manual});
    Player* firstRaw = first.get();
    Player* seenAtTeardown = nullptr;
    GameObject::Create("noter")->AddComponent<NotesItsPlayer>()->seen = &seenAtTeardown;
    auto second = std::make_unique<Player>(PlayerOptions{.clock = ClockKind::Manual});
    Player* secondRaw = second.get();
    first.reset();
    EXPECT_EQ(seenAtTeardown, firstRaw);
    EXPECT_EQ(Player::Current(), secondRaw);
    second.reset();
    EXPECT_EQ(Player::Current(), nullptr);
}

TEST(PlayerTest, ClockFieldsFollowTheTimeScale) {
    Player player{PlayerOptions{.clock = ClockKind::Manual, .manualFrameSeconds = 0.25}};
    player.SetTimeScale(2.0);
    player.RunFrames(4);
    EXPECT_DOUBLE_EQ(player.time(), 2.0);
    EXPECT_DOUBLE_EQ(player.unscaledTime(), 1.0);
    EXPECT_DOUBLE_EQ(player.deltaTime(), 0.5);
    EXPECT_EQ(player.frameCount(), 4);
    EXPECT_THROW(player.SetTimeScale(-1), std::invalid_argument);
}

// An idle loop sleeps until the earliest timer source is due, then runs a frame.
TEST(PlayerTest, TimerSourcesWakeTheLoopOnTime) {
    Player player;
    player.RunFrame();
    const double due = player.RealtimeNow() + 0.05;
    Connection timer = player.AddTimerSource([&]() -> std::optional<Player::DueTime> {
        return Player::DueTime{due, false};
    });
    const long long before = player.frameCount();
    EXPECT_TRUE(player.RunUntil([&] { return player.frameStartRealtime() >= due; }, 5.0));
    EXPECT_LE(player.frameCount() - before, 5);
}

// An operation completed outside the routine pass, by a callback whose completion handler throws,
// still wakes the idle loop for the routine waiting on it.
TEST(PlayerTest, OperationCompletedWithAThrowingHandlerStillWakesItsWaiter) {
    class CompletesOnDestroy final : public Component {
    public:
        std::shared_ptr<AsyncOperation> operation;

    protected:
        void OnDestroy() override {
            operation->OnCompleted([](AsyncOperation&) { throw std::runtime_error("handler failed"); });
            operation->Complete();
        }
    };
    Player player;
    auto operation = std::make_shared<AsyncOperation>();
    bool resumed = false;
    GameObject::Create("host")->AddComponent<Host>()->StartCoroutine(
        [](std::shared_ptr<AsyncOperation> operation, bool& resumed) -> Routine {
            co_await operation;
            resumed = true;
        }(operation, resumed));
    auto* completer = GameObject::Create("completer")->AddComponent<CompletesOnDestroy>();
    completer->operation = operation;
    player.RunFrame();
    Object::Destroy(completer);
    EXPECT_TRUE(player.RunUntil([&] { return resumed; }, 5.0));
}

TEST(PlayerTest, ThrowingTimerSourceIsLoggedAndTheLoopGoesOn) {
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    int exceptions = 0;
    Debug::LogListener listener([&](const std::string&, const std::string&, LogType type) {
        if (type == LogType::Exception) ++exceptions;
    });
    Debug::AddLogListener(listener);
    const Connection timer = player.AddTimerSource(
        []() -> std::optional<Player::DueTime> { throw std::runtime_error("timer source failed"); });
    int frames = 0;
    EXPECT_NO_THROW(EXPECT_TRUE(player.RunUntil([&] { return ++frames > 3; }, 5.0)));
    Debug::RemoveLogListener(listener);
    EXPECT_GE(exceptions, 1);
}
