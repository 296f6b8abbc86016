#pragma once

#include <utility>

#include "engine/delegate.hpp"

namespace Framework {

// Calls an optional callback at once: false, calling nothing, when it is missing or its receiver
// has been destroyed; otherwise calls it and answers true. The call runs on a copy, so a callback
// that clears or replaces the variable holding it keeps running on a live closure.
class Exec {
public:
    static bool Ex(const Engine::Action& action) {
        if (!action || action.IsDead()) return false;
        const Engine::Action running = action;
        running.InvokeUnchecked();
        return true;
    }
    template <class P, class T>
    static bool Ex(const Engine::Delegate<void(P)>& action, T&& t) {
        if (!action || action.IsDead()) return false;
        const Engine::Delegate<void(P)> running = action;
        running.InvokeUnchecked(std::forward<T>(t));
        return true;
    }
};

}  // namespace Framework
