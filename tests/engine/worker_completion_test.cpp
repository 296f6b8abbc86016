#include "engine/worker_completion.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/condition_wake_source.hpp"
#include "engine/first_of.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/routine.hpp"

using namespace Engine;

namespace {
class Host : public Component {};

// An operation whose result a worker writes before it completes the operation.
class Computed final : public AsyncOperation {
public:
    std::string result;
};

class CountingWakeSource final : public WakeSource {
public:
    void Process() override {}
    void Wait(double timeoutSeconds) override { inner.Wait(timeoutSeconds); }
    void Wakeup() override {
        wakeups.fetch_add(1);
        inner.Wakeup();
    }
    std::atomic<int> wakeups{0};
    ConditionWakeSource inner;
};

// Notes, in its Update, the frame in which it first saw the operation done.
class Watcher final : public Component {
public:
    std::shared_ptr<AsyncOperation> operation;
    long long seenInFrame = -1;

protected:
    void Update() override {
        if (seenInFrame < 0 && operation->isDone()) seenInFrame = Player::Current()->frameCount();
    }
};
}  // namespace

// A worker completes an operation: the player is woken, and the operation completes on the main
// thread in the next frame's frame-hook phase (before the components' Update), not on the worker.
TEST(WorkerCompletionThreadTest, AWorkerWakesThePlayerAndTheOperationCompletesInTheNextFrame) {
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    CountingWakeSource source;
    player.SetWakeSource(&source);
    const WorkerCompletion completion(player);
    auto operation = std::make_shared<Computed>();
    auto* watcher = GameObject::Create("watcher")->AddComponent<Watcher>();
    watcher->operation = operation;
    const auto mainThread = std::this_thread::get_id();
    long long completedInFrame = -1;
    std::string resultSeen;
    operation->OnCompleted([&](AsyncOperation&) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        completedInFrame = player.frameCount();
        resultSeen = operation->result;
    });
    player.RunFrame();

    std::thread worker([operation, completion] {
        operation->result = "computed";
        operation->SetProgress(0.5f);
        EXPECT_TRUE(completion.Complete(operation));
    });
    worker.join();
    EXPECT_EQ(source.wakeups.load(), 1);
    EXPECT_FALSE(operation->isDone()) << "completed on the worker";

    player.RunFrame();
    EXPECT_TRUE(operation->isDone());
    EXPECT_EQ(completedInFrame, player.frameCount());
    EXPECT_EQ(watcher->seenInFrame, player.frameCount());
    EXPECT_EQ(resultSeen, "computed");
    player.SetWakeSource(nullptr);
}

// Workers complete operations while the loop runs; a routine waiting for the first of them resumes
// in the frame it completes, and every operation completes once. Run under ThreadSanitizer by
// `./dev tsan`.
TEST(WorkerCompletionThreadTest, OperationsFromManyWorkersAndARoutineWaitingForTheFirst) {
    constexpr int kWorkers = 4;
    Player player;
    const WorkerCompletion completion(player);
    std::vector<std::shared_ptr<AsyncOperation>> operations;
    std::vector<std::shared_ptr<Computed>> computed;
    for (int i = 0; i < kWorkers; ++i) {
        computed.push_back(std::make_shared<Computed>());
        operations.push_back(computed.back());
    }
    int completions = 0;
    for (auto& operation : computed)
        operation->OnCompleted([&completions, op = operation.get()](AsyncOperation&) {
            EXPECT_EQ(op->result, "done");
            ++completions;
        });
    const auto first = FirstOf(operations);
    long long firstCompletedInFrame = -1, resumedInFrame = -1;
    first->OnCompleted([&](AsyncOperation&) { firstCompletedInFrame = player.frameCount(); });
    GameObject::Create("host")->AddComponent<Host>()->StartCoroutine(
        [](std::shared_ptr<FirstOfOperation> first, Player& player, long long& resumedInFrame) -> Routine {
            co_await first;
            resumedInFrame = player.frameCount();
        }(first, player, resumedInFrame));

    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i)
        workers.emplace_back([&completion, operation = computed[i]] {
            operation->result = "done";
            completion.Complete(operation);
        });
    // A stall guard: the workers wake the loop, which otherwise waits without end.
    EXPECT_TRUE(player.RunUntil([&] { return completions == kWorkers && resumedInFrame >= 0; }, 60.0));
    for (auto& worker : workers) worker.join();
    ASSERT_TRUE(first->firstIndex().has_value());
    EXPECT_TRUE(operations[*first->firstIndex()]->isDone());
    EXPECT_EQ(resumedInFrame, firstCompletedInFrame);
}

// Once the player has gone, a worker's completion is refused and nothing runs.
TEST(WorkerCompletionThreadTest, CompletionAfterThePlayerHasGoneIsRefused) {
    auto operation = std::make_shared<AsyncOperation>();
    bool called = false;
    operation->OnCompleted([&called](AsyncOperation&) { called = true; });
    std::unique_ptr<WorkerCompletion> completion;
    {
        Player player{PlayerOptions{.clock = ClockKind::Manual}};
        completion = std::make_unique<WorkerCompletion>(player);
        // Handed over but never drained: dropped with the player.
        EXPECT_TRUE(completion->Complete(std::make_shared<AsyncOperation>()));
    }
    std::thread worker([&] { EXPECT_FALSE(completion->Complete(operation)); });
    worker.join();
    EXPECT_FALSE(called);
    EXPECT_FALSE(operation->isDone());
}

TEST(FirstOfTest, CompletesWithTheFirstOperationToComplete) {
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    struct Case {
        const char* name;
        std::vector<int> doneBefore;  // operations complete before FirstOf is made
        std::vector<int> doneAfter;   // then these, in order
        bool hasNull;                 // a null entry stands at index 0
        std::optional<std::size_t> first;
    };
    const Case cases[] = {
        {"the second completes, then the first", {}, {2, 1}, false, 2},
        {"one completed already", {1}, {2}, false, 1},
        {"two completed already: the earlier in the list", {2, 1}, {}, false, 1},
        {"a null entry is passed over", {}, {1}, true, 1},
        {"none completes", {}, {}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<std::shared_ptr<AsyncOperation>> operations = {
            nullptr, std::make_shared<AsyncOperation>(), std::make_shared<AsyncOperation>()};
        if (!c.hasNull) operations[0] = std::make_shared<AsyncOperation>();
        for (int i : c.doneBefore) operations[i]->Complete();
        const auto first = FirstOf(operations);
        int completions = 0;
        first->OnCompleted([&completions](AsyncOperation&) { ++completions; });
        for (int i : c.doneAfter) operations[i]->Complete();
        EXPECT_EQ(first->firstIndex(), c.first) << c.name;
        EXPECT_EQ(first->isDone(), c.first.has_value()) << c.name;
        EXPECT_EQ(completions, c.first ? 1 : 0) << c.name;
    }
    EXPECT_THROW(FirstOf({}), std::invalid_argument);
    EXPECT_THROW(FirstOf({nullptr}), std::invalid_argument);
}

// The operations watched keep nothing of the first-of operation: once nobody holds it, it goes.
TEST(FirstOfTest, WatchedOperationsDoNotKeepItAlive) {
    auto operation = std::make_shared<AsyncOperation>();
    std::weak_ptr<FirstOfOperation> weak = FirstOf({operation});
    EXPECT_TRUE(weak.expired());
    EXPECT_NO_THROW(operation->Complete());
}
