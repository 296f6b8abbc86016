/*
 * Keeps a list of clip states, found by name with a linear search, and moves the enabled ones
 * forward with game time. Play switches the other clips off before starting its own, and Update
 * advances it until it ends or Stop resets it.
 */
#include "engine/fx/animation.hpp"

#include "engine/time.hpp"

namespace Engine {

void Animation::AddClip(std::string name, float length, bool loop) {
    // Adding a known name changes its length and loop flag in place, so its time, speed and
    // enabled flag survive.
    if (AnimationState* existing = GetState(name)) {
        existing->length = length;
        existing->loop = loop;
        return;
    }
    // Growing the vector can move the states, so pointers obtained earlier from GetState may no
    // longer be valid.
    _states.push_back(AnimationState{std::move(name), length, loop});
}

bool Animation::Play() { return !clip.empty() && Play(clip); }

bool Animation::Play(const std::string& name) {
    AnimationState* state = GetState(name);
    if (!state) return false;
    for (AnimationState& s : _states) s.enabled = false;
    state->enabled = true;
    state->time = 0.0f;
    return true;
}

void Animation::Stop() {
    for (AnimationState& s : _states) {
        s.enabled = false;
        s.time = 0.0f;
    }
}

bool Animation::isPlaying() const {
    for (const AnimationState& s : _states)
        if (s.enabled) return true;
    return false;
}

AnimationState* Animation::GetState(const std::string& name) {
    for (AnimationState& s : _states)
        if (s.name == name) return &s;
    return nullptr;
}

float Animation::clipLength() const {
    for (const AnimationState& s : _states)
        if (s.name == clip) return s.length;
    return 0.0f;
}

void Animation::Awake() {
    if (playAutomatically) Play();
}

void Animation::Update() {
    const float dt = static_cast<float>(Time::deltaTime());
    for (AnimationState& s : _states) {
        if (!s.enabled) continue;
        s.time += dt * s.speed;
        // A looping clip's time is not wrapped: with length 2 it reads 5 after five seconds at
        // speed 1, and normalizedTime gives 2.5.
        if (s.time >= s.length && !s.loop) {
            s.time = s.length;
            s.enabled = false;
        }
    }
}

}  // namespace Engine
