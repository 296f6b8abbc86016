#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "engine/delegate.hpp"
#include "framework/event/event_center.hpp"

using namespace Framework::Event;

// Every allocation of this program is counted, so a benchmark can report what it allocates.
namespace {
std::atomic<long long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// GCC takes the free() of memory from the replaced operator new, once inlined, for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

int counter = 0;

// What every listener of both loops runs. There is one copy of it, so that the two loops differ
// only in how they reach it: with a copy inlined into each loop's thunk, the same source ran at
// 12 or 15 ns a loop depending only on where the linker placed the copies.
[[gnu::noinline]] void Listen() { benchmark::DoNotOptimize(++counter); }

// Delegates made (and copied once) from a lambda that captures two pointers: the counter
// "allocations_per_delegate" is 0 when such a lambda is stored inside the delegate.
void BM_DelegateFromSmallLambda(benchmark::State& state) {
    int a = 0, b = 0;
    int* pa = &a;
    int* pb = &b;
    benchmark::DoNotOptimize(pa);
    benchmark::DoNotOptimize(pb);
    const long long before = allocations.load();
    for (auto _ : state) {
        Engine::Action made([pa, pb] { ++*pa, ++*pb; });
        Engine::Action copy = made;
        benchmark::DoNotOptimize(copy);
    }
    const long long allocated = allocations.load() - before;
    state.counters["allocations_per_delegate"] =
        static_cast<double>(allocated) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DelegateFromSmallLambda);

// N no-argument listeners under one unsigned key, dispatched by the event center.
void BM_EventCenterDispatch(benchmark::State& state) {
    EventCenter::Reset();
    const auto n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) EventCenter::Observe(10001u, Callback([] { Listen(); }));
    for (auto _ : state) benchmark::DoNotOptimize(EventCenter::Dispatch(10001u));
    state.SetItemsProcessed(state.iterations() * n);
    EventCenter::Reset();
}
BENCHMARK(BM_EventCenterDispatch)->Arg(10);

// The same lambdas in a plain vector of std::function: the floor the event center is held to.
void BM_PlainFunctionLoop(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    std::vector<std::function<void()>> listeners;
    for (int i = 0; i < n; ++i) listeners.emplace_back([] { Listen(); });
    for (auto _ : state) {
        for (auto& l : listeners) l();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainFunctionLoop)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
