/*
 * Measures what the scheduler spends per tick on records that are merely waiting.
 */
#include <benchmark/benchmark.h>

#include "engine/player.hpp"
#include "framework/core/invocation.hpp"
#include "framework/runtime/runtime.hpp"

namespace {

// One tick of the scheduler over N pending records of which none is due.
void BM_InvocationTick(benchmark::State& state) {
    Engine::Player player{Engine::PlayerOptions{.clock = Engine::ClockKind::Manual}};
    auto* invocation = Framework::InstallRuntime(player).invocation.Get();
    const auto n = static_cast<int>(state.range(0));
    // The delays start at a million seconds and no frame is run, so nothing falls due. Odd records
    // pass true as the last argument, so both settings are mixed evenly.
    for (int i = 0; i < n; ++i)
        Framework::Invocation::Invoke(Engine::Action([] {}), 1.0e6f + static_cast<float>(i), (i & 1) != 0);
    // Called directly, so that the rest of a frame is not measured.
    for (auto _ : state) invocation->Tick();
    state.counters["ns_per_record"] = benchmark::Counter(static_cast<double>(state.iterations()) * n,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Framework::Invocation::Cancel();
}
BENCHMARK(BM_InvocationTick)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
