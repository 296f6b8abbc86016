/*
 * Works as a stack of emptied bags: Release resets a bag and puts it on top, and Get takes the top
 * one off.
 */
#include "framework/core/args_pool.hpp"

#include <algorithm>

namespace Framework {

std::vector<std::shared_ptr<Args>>& ArgsPool::argsPool() {
    static std::vector<std::shared_ptr<Args>> pool = [] {
        std::vector<std::shared_ptr<Args>> p;
        p.reserve(8);
        return p;
    }();
    return pool;
}

std::shared_ptr<Args> ArgsPool::Get() {
    auto& pool = argsPool();
    if (pool.empty()) return std::make_shared<Args>();
    auto args = std::move(pool.back());
    pool.pop_back();
    return args;
}

void ArgsPool::Release(const std::shared_ptr<Args>& args) {
    if (!args) return;
    auto& pool = argsPool();
    // Without this check a bag released twice would be handed to two users at once. The search is
    // linear and compares pointers, not contents.
    if (std::find(pool.begin(), pool.end(), args) != pool.end()) return;
    args->Reset();
    pool.push_back(args);
}

}  // namespace Framework
