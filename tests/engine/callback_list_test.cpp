#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/callback_list.hpp"

using namespace Engine;

// Certificate checks are connected, disconnected and walked from transfer threads and the main
// thread at once; ThreadSanitizer (./dev tsan) reports any unguarded access.
TEST(CallbackListThreadTest, ConnectDisconnectAndWalkFromManyThreads) {
    CallbackList<void(int)> list;
    std::atomic<long> calls{0};
    const Connection kept = list.Connect([&calls](int) { calls.fetch_add(1, std::memory_order_relaxed); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                Connection temporary = list.Connect([&calls](int) { calls.fetch_add(1, std::memory_order_relaxed); });
                list.ForEach([](const Delegate<void(int)>& callback) { callback.InvokeUnchecked(1); });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_GE(calls.load(), 4 * 500 * 2);  // each walk saw at least the kept one and its own
    EXPECT_EQ(list.Count(), 1u);
}
