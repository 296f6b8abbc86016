#pragma once

#include "effects/unit_list.hpp"
#include "engine/fx/animation.hpp"

// The legacy (clip-list) animations of an effect node.
struct AnimationUnit {
    static constexpr std::string_view kMissing = "特效animation异常";

    UnitList<Engine::Animation> animations;

    void Play();    // enable, play the default clip
    void Pause();   // disable
    void Resume();  // enable
    // The state named like the component's object goes to normalised time t / length (1 past the end).
    void Seek(float t);
    void Stop();    // disable
};
