#pragma once

#include <cstdint>
#include <limits>

#include "engine/component.hpp"
#include "engine/delegate.hpp"
#include "engine/platform/input.hpp"

namespace Framework {

// Fires after a long press: on touch devices when a touch held more than `duration` seconds of
// real time is released; with a mouse while the primary button has been held `duration` seconds
// of game time (then not again until it is released).
class HoldGoal : public Engine::Component {
public:
    static constexpr float kNotTimed = std::numeric_limits<float>::lowest();

    float duration = 1.0f;
    std::uint32_t goalEventID = 0;
    Engine::Action onGoal;
    float lastTime = kNotTimed;
    bool isTriggered = false;
    Engine::Touch touch;

protected:
    void Update() override;

private:
    void Fire();
};

}  // namespace Framework
