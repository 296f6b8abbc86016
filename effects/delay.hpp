#pragma once

#include "engine/component.hpp"

// Shows its object `delayTime` seconds of game time after it wakes, plus the delays of the Delay
// components above it. Needs a Duration on the same object, which hides it again.
class Delay : public Engine::Component {
public:
    static constexpr const char* kMissingDuration = "节点 {0} 未挂载Duration脚本";

    float delayTime = 0.0f;

    void Play();

protected:
    void Awake() override;
    void Start() override;

private:
    bool _scheduled = false;  // without a Duration the object is left as it is
};
