#pragma once

#include <cstdint>

#include "engine/component.hpp"
#include "engine/delegate.hpp"
#include "engine/platform/math_types.hpp"

namespace Framework {

// Fires when exactly `tapCount` taps land within `duration` seconds of real time, each within 50
// screen units of the first. A touch counts once, in the frame it begins.
class TapGoal : public Engine::Component {
public:
    static constexpr float kSamePlace = 50.0f;

    int tapCount = 2;
    float duration = 0.5f;
    std::uint32_t goalEevntID = 0;
    Engine::Action onGoal;
    std::uint32_t invokeID = 0;
    int currentTapCount = 0;
    Engine::Vector2 currentPos;
    Engine::Vector2 lastPos;

protected:
    void Update() override;
    void OnDestroy() override;

private:
    void WindowEnd();
};

}  // namespace Framework
