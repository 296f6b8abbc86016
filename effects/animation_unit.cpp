/*
 * Drives a node's legacy animations by switching the components on and off. Stop does the same as
 * Pause, so nothing is rewound.
 */
#include "effects/animation_unit.hpp"

#include "engine/game_object.hpp"

void AnimationUnit::Play() {
    ForEachLive(animations, kMissing, [](Engine::Animation& a) {
        a.SetEnabled(true);
        a.Play();
    });
}

void AnimationUnit::Pause() {
    ForEachLive(animations, kMissing, [](Engine::Animation& a) { a.SetEnabled(false); });
}

void AnimationUnit::Resume() {
    ForEachLive(animations, kMissing, [](Engine::Animation& a) { a.SetEnabled(true); });
}

void AnimationUnit::Seek(float t) {
    ForEachLive(animations, kMissing, [t](Engine::Animation& a) {
        const float length = a.clipLength();
        Engine::AnimationState* state = a.GetState(a.gameObject()->name);
        // With a length of 4, t = 1 gives 0.25 and t = 5 gives 1. With length 0, t = 0 gives 0,
        // which also avoids dividing by zero.
        if (!state) return;
        // A clip of no length is at its start until the seek passes it.
        state->SetNormalizedTime(t > length ? 1.0f : length > 0.0f ? t / length : 0.0f);
    });
}

void AnimationUnit::Stop() {
    ForEachLive(animations, kMissing, [](Engine::Animation& a) { a.SetEnabled(false); });
}
