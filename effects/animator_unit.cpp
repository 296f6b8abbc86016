/*
 * Maps a node's playback calls onto the enabled flag, speed and one boolean parameter of its
 * animators.
 */
#include "effects/animator_unit.hpp"

void AnimatorUnit::Play() {
    ForEachLive(animators, kMissing, [this](Engine::Animator& a) {
        a.SetEnabled(true);
        a.SetBool(PLAY_TRIGGER, true);
    });
}

void AnimatorUnit::Pause() {
    ForEachLive(animators, kMissing, [](Engine::Animator& a) {
        a.speed = 0.0f;
        a.SetEnabled(false);
    });
}

void AnimatorUnit::Resume() {
    ForEachLive(animators, kMissing, [](Engine::Animator& a) {
        a.speed = 1.0f;
        a.SetEnabled(true);
    });
}

// Unlike Pause, this leaves the animator enabled; what follows the cleared parameter is up to its
// state machine.
void AnimatorUnit::Stop() {
    ForEachLive(animators, kMissing, [this](Engine::Animator& a) {
        a.SetEnabled(true);
        a.SetBool(PLAY_TRIGGER, false);
    });
}
