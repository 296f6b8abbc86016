#pragma once

#include <condition_variable>
#include <mutex>

#include "engine/wake_source.hpp"

namespace Engine {

// The default wake source: blocks on a condition variable until woken or timed out.
class ConditionWakeSource final : public WakeSource {
public:
    void Process() override {}
    void Wait(double timeoutSeconds) override;
    void Wakeup() override;

private:
    std::mutex _mutex;
    std::condition_variable _condition;
    bool _woken = false;
};

}  // namespace Engine
