#include <benchmark/benchmark.h>

#include "engine/callback_list.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"

using namespace Engine;

namespace {
class Idle : public Component {
protected:
    void Update() override { benchmark::ClobberMemory(); }
};

// One frame of a player holding N enabled components that do nothing in Update.
void BM_IdleFrame(benchmark::State& state) {
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    const int count = static_cast<int>(state.range(0));
    // Ten components per object; a count that is not a multiple of ten would create fewer than the
    // counter divides by.
    for (int i = 0; i < count / 10; ++i) {
        auto* go = GameObject::Create("object");
        for (int j = 0; j < 10; ++j) go->AddComponent<Idle>();
    }
    // Keeps work done only in the first frame out of the timing.
    player.RunFrame();
    for (auto _ : state) player.RunFrame();
    state.counters["ns_per_component"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IdleFrame)->Arg(10000);

class Host : public Component {};

// Resuming routines that wait for the next frame: N routines, one resume each per frame.
void BM_RoutineResume(benchmark::State& state) {
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    auto* host = GameObject::Create("host")->AddComponent<Host>();
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        host->StartCoroutine([]() -> Routine {
            while (true) co_await NextFrame{};
        }());
    }
    for (auto _ : state) player.RunFrame();
    state.counters["ns_per_resume"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoutineResume)->Arg(10000);

// One walk over N listeners (the frame hooks, a button's click, the log's listeners), each call
// guarded and run on a copy of its listener; range(1) binds every listener to an engine object.
void BM_ListenerWalk(benchmark::State& state) {
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    auto* receiver = GameObject::Create("receiver")->AddComponent<Host>();
    const int count = static_cast<int>(state.range(0));
    CallbackList<void(int)> list;
    long sum = 0;
    for (int i = 0; i < count; ++i) {
        if (state.range(1))
            list.Add(Delegate<void(int)>(receiver, [&sum](int v) { sum += v; }));
        else
            list.Add([&sum](int v) { sum += v; });
    }
    for (auto _ : state) {
        list.Invoke(1);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_listener"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ListenerWalk)->Args({1000, 0})->Args({1000, 1});
}  // namespace

BENCHMARK_MAIN();
