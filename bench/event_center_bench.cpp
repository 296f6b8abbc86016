#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "framework/event/event_center.hpp"

using namespace Framework::Event;

namespace {

int counter = 0;

// N no-argument listeners under one unsigned key, dispatched by the event center.
void BM_EventCenterDispatch(benchmark::State& state) {
    EventCenter::Reset();
    const auto n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) EventCenter::Observe(10001u, Callback([] { benchmark::DoNotOptimize(++counter); }));
    for (auto _ : state) benchmark::DoNotOptimize(EventCenter::Dispatch(10001u));
    state.SetItemsProcessed(state.iterations() * n);
    EventCenter::Reset();
}
BENCHMARK(BM_EventCenterDispatch)->Arg(10);

// The same callables in a plain vector of std::function: the floor the event center is held to.
void BM_PlainFunctionLoop(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    std::vector<std::function<void()>> listeners;
    for (int i = 0; i < n; ++i) listeners.emplace_back([] { benchmark::DoNotOptimize(++counter); });
    for (auto _ : state) {
        for (auto& l : listeners) l();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainFunctionLoop)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
