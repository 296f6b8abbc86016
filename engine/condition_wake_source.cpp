/*
 * Blocks a thread until Wakeup or a timeout; the flag also keeps a wake-up that arrives before
 * Wait.
 */
#include "engine/condition_wake_source.hpp"

#include <chrono>

namespace Engine {

void ConditionWakeSource::Wait(double timeoutSeconds) {
    std::unique_lock lock(_mutex);
    if (timeoutSeconds < 0) {
        _condition.wait(lock, [&] { return _woken; });
    } else {
        _condition.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return _woken; });
    }
    // Cleared on return, so several wake-ups before one Wait count as one.
    _woken = false;
}

void ConditionWakeSource::Wakeup() {
    {
        std::lock_guard lock(_mutex);
        _woken = true;
    }
    _condition.notify_one();
}

}  // namespace Engine
