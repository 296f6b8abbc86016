#pragma once

#include <cstdint>
#include <vector>

#include "engine/component.hpp"

// Hides its object `duration` seconds of game time after it was shown. Disabling it cancels every
// pending hide.
class Duration : public Engine::Component {
public:
    float duration = 0.0f;
    bool invoked = false;

    void Stop();
    std::size_t pendingStops() const;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void ScheduleStop();
    std::vector<std::uint32_t> _pending;
};
