#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "engine/player.hpp"
#include "framework/core/run_on_main_thread.hpp"
#include "framework/runtime/runtime.hpp"

namespace {

long long ran = 0;
void Add(int v) { ran += v; }

// Four producer threads queue int actions while the main thread drains; throughput of the whole
// path (pool, queue, drain, recycle).
void BM_RunOnMainThread(benchmark::State& state) {
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    Framework::InstallRuntime(player);
    constexpr int kProducers = 4;
    const auto perProducer = static_cast<int>(state.range(0));
    // A free function: the measure is the queue's path, not reference counting of a shared lambda.
    const Engine::Delegate<void(int)> action(&Add);
    for (auto _ : state) {
        ran = 0;
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([&] {
                for (int i = 0; i < perProducer; ++i) Framework::RunOnMainThread::Schedule(action, 1);
            });
        while (ran < kProducers * perProducer) Framework::RunOnMainThread::Drain();
        for (auto& t : producers) t.join();
    }
    state.SetItemsProcessed(state.iterations() * kProducers * perProducer);
}
BENCHMARK(BM_RunOnMainThread)->Arg(25000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
