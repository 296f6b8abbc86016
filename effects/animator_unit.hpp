#pragma once

#include "effects/unit_list.hpp"
#include "engine/fx/animator.hpp"

// The state-machine animators of an effect node, driven through their boolean parameter "play".
struct AnimatorUnit {
    static constexpr std::string_view kMissing = "特效animator异常";

    int PLAY_TRIGGER = Engine::Animator::StringToHash("play");
    UnitList<Engine::Animator> animators;

    void Play();    // enable, "play" true
    void Pause();   // speed 0, disable
    void Resume();  // speed 1, enable
    void Stop();    // enable, "play" false
};
