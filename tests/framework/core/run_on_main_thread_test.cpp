/*
 * Checks the queue that carries callbacks from any thread to the main thread. Schedule puts a
 * callback, with or without arguments, on one static queue; Drain, which a player frame also
 * triggers through the component on the host, runs them in order on the calling thread. Because
 * the queue outlives players and hosts, tests drain it before they start and again when they end.
 * The last test replaces players repeatedly while producers keep scheduling, to show that no
 * queued action is lost with a player.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "framework/core/run_on_main_thread.hpp"
#include "framework/runtime/runtime.hpp"

using Framework::RunOnMainThread;

namespace {

class Receiver : public Engine::Component {
public:
    void Hit() { ++calls; }
    int calls = 0;
};

class RunOnMainThreadTest : public ::testing::Test {
protected:
    // Actions left over from an earlier test would run in this one's first frame, possibly on
    // captured variables that are gone, so they are drained first.
    void SetUp() override {
        RunOnMainThread::Drain();
        host = Engine::GameObject::Create("main-thread");
        host->AddComponent<RunOnMainThread>();
    }
    void TearDown() override {
        Engine::Object::DestroyImmediate(host);
        RunOnMainThread::Drain();
    }
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    Engine::GameObject* host = nullptr;
};

// Four producers, 250,000 actions between them: each runs once, on the main thread, in the order
// its producer queued it.
TEST_F(RunOnMainThreadTest, FourProducersEveryActionOnceInProducerOrder) {
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 62500;
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::vector<int>> received(kProducers);
    std::atomic<bool> wrongThread{false};
    // The counter and the received lists need no lock, as they are written by callbacks on the
    // main thread and read there too. Only wrongThread is atomic, since it would be set from
    // another thread.
    int done = 0;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            const Engine::Delegate<void(int)> record([&, p](int seq) {
                if (std::this_thread::get_id() != mainThread) wrongThread = true;
                received[p].push_back(seq);
                ++done;
            });
            for (int i = 0; i < kPerProducer; ++i) {
                // The remainder picks one of three Schedule forms in turn: a plain action, one
                // with an int, and one with an object array. Finding 0, 1, 2 and so on in received
                // therefore shows that the forms share one order per producer.
                if (i % 3 == 0)
                    RunOnMainThread::Schedule(Engine::Action([&received, &done, p, i] {
                        received[p].push_back(i);
                        ++done;
                    }));
                else if (i % 3 == 1)
                    RunOnMainThread::Schedule(record, i);
                else
                    RunOnMainThread::Schedule(Engine::Delegate<void(const RunOnMainThread::ObjectArray&)>(
                                                  [&received, &done, p](const RunOnMainThread::ObjectArray& a) {
                                                      received[p].push_back(std::any_cast<int>(a.at(0)));
                                                      ++done;
                                                  }),
                                              RunOnMainThread::ObjectArray{i});
            }
        });
    }
    // Frames run while the producers are still scheduling, so queuing and draining overlap. The
    // result is asserted only after the joins, because leaving the test with a joinable thread
    // would terminate the program.
    const bool finished = player.RunUntil([&] { return done == kProducers * kPerProducer; }, 120.0);
    for (auto& t : producers) t.join();
    // One more frame gives an action that was queued twice the chance to run and push done past
    // 250000.
    player.RunFrame();
    ASSERT_TRUE(finished);
    EXPECT_FALSE(wrongThread);
    EXPECT_EQ(done, kProducers * kPerProducer);
    for (int p = 0; p < kProducers; ++p) {
        ASSERT_EQ(received[p].size(), static_cast<std::size_t>(kPerProducer));
        for (int i = 0; i < kPerProducer; ++i) ASSERT_EQ(received[p][i], i) << "producer " << p;
    }
    EXPECT_EQ(RunOnMainThread::pendingCount(), 0u);
}

TEST_F(RunOnMainThreadTest, WorkerActionsRunInTheNextDrainAndTheirRecordsReturn) {
    auto& pool = RunOnMainThread::poolWithInt();
    int sum = 0;
    std::thread worker([&] {
        const Engine::Delegate<void(int)> add([&](int v) { sum += v; });
        RunOnMainThread::Schedule(add, 1);
        RunOnMainThread::Schedule(add, 2);
    });
    worker.join();
    // Read after the join, when both records have left the pool and wait in the queue, so the
    // frame must raise the count by exactly 2.
    const int freeBefore = pool.pool.count();
    player.RunFrame();
    EXPECT_EQ(sum, 3);
    EXPECT_EQ(pool.pool.count(), freeBefore + 2);
}

TEST_F(RunOnMainThreadTest, ActionsQueuedDuringTheDrainRunInTheSameDrain) {
    std::vector<int> order;
    // A drain that stopped at the number of actions it found at the start would leave only 1 in
    // order.
    RunOnMainThread::Schedule(Engine::Action([&] {
        order.push_back(1);
        RunOnMainThread::Schedule(Engine::Action([&] { order.push_back(2); }));
    }));
    RunOnMainThread::Drain();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(RunOnMainThreadTest, AFailingActionEndsTheDrainAndTheRestWait) {
    int ran = 0;
    RunOnMainThread::Schedule(Engine::Action([] { throw std::runtime_error("boom"); }));
    RunOnMainThread::Schedule(Engine::Action{});  // no callback: dropped at its turn
    RunOnMainThread::Schedule(Engine::Action([&] { ++ran; }));
    // The failing action is already off the queue when its exception leaves Drain, so 3 pending
    // become 2 and the next frame does not meet it again. That frame drops the empty action and
    // runs the last.
    EXPECT_THROW(RunOnMainThread::Drain(), std::runtime_error);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(RunOnMainThread::pendingCount(), 2u);
    player.RunFrame();
    EXPECT_EQ(ran, 1);
}

TEST_F(RunOnMainThreadTest, DeadReceiversAreNotCalled) {
    auto* receiver = Engine::GameObject::Create("r")->AddComponent<Receiver>();
    RunOnMainThread::Schedule(Engine::Action::Bind<&Receiver::Hit>(receiver));
    // The receiver is destroyed after the action was queued, so it must be checked at the action's
    // turn and not only when scheduling.
    Engine::Object::Destroy(receiver);
    RunOnMainThread::Drain();
    EXPECT_EQ(receiver->calls, 0);
}

}  // namespace

namespace {
std::atomic<long long> teardownRuns{0};
// A free function has no receiver and no captures, so the delegate can run whichever player is
// current.
void CountTeardownRun(int) { ++teardownRuns; }
}  // namespace

// Producers wake the loop through the handle they took under the queue's lock: players (with the
// web transport as their wake source) come and go while four threads keep scheduling, and no thread
// touches a player, or a wake source, that has gone. Run under ThreadSanitizer by `./dev tsan`.
TEST(RunOnMainThreadTeardown, PlayerGoesWhileFourProducersSchedule) {
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 20000;
    RunOnMainThread::Drain();
    teardownRuns = 0;
    std::atomic<int> finished{0};
    const Engine::Delegate<void(int)> action(&CountTeardownRun);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&] {
            for (int i = 0; i < kPerProducer; ++i) RunOnMainThread::Schedule(action, 1);
            ++finished;
        });
    int rounds = 0;
    // At least three players are created and destroyed even if the producers finish early;
    // otherwise the rounds last as long as any producer is scheduling.
    while (finished.load() < kProducers || rounds < 3) {
        auto player =
            std::make_unique<Engine::Player>(Engine::PlayerOptions{.clock = Engine::ClockKind::Manual});
        Framework::InstallRuntime(*player);
        player->RunFrame();
        player.reset();
        ++rounds;
    }
    for (auto& t : producers) t.join();
    // Actions queued after the last player's frame are still waiting, and this drain brings the
    // count to 4 * 20000 = 80000.
    RunOnMainThread::Drain();
    EXPECT_EQ(teardownRuns.load(), kProducers * kPerProducer);
}
