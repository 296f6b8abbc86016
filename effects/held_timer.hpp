#pragma once

#include <cstdint>

#include "engine/delegate.hpp"

// A delayed call on the scheduler that a pause can hold: Hold cancels it and keeps the time it still
// had to wait, Release schedules it again for that time. `id` is the scheduler's id (0 = none).
struct HeldTimer {
    std::uint32_t id = 0;

    void Schedule(const Engine::Action& call, float delay, bool unscaled);
    void Cancel();
    void Hold();
    void Release();
    bool held() const { return _held; }

private:
    Engine::Action _call;
    double _due = 0.0;
    double _remaining = 0.0;
    bool _unscaled = false;
    bool _held = false;
};
