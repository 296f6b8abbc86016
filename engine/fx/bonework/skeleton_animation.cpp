/*
 * Plays named animations on numbered tracks. SkeletonAnimation builds an AnimationState over its
 * data on waking and passes it scaled game time; the state then steps its tracks independently.
 * Track entries point into the data's animation list, which the state's shared pointer keeps
 * alive.
 */
#include "engine/fx/bonework/skeleton_animation.hpp"

#include <cmath>

#include "engine/time.hpp"

namespace Engine::Bonework {

const Animation* SkeletonData::FindAnimation(const std::string& name) const {
    for (const Animation& a : animations)
        if (a.name == name) return &a;
    return nullptr;
}

TrackEntry* AnimationState::SetAnimation(int track, const std::string& name, bool loop) {
    if (track < 0 || !_data) return nullptr;
    const Animation* animation = _data->FindAnimation(name);
    if (!animation) return nullptr;
    // Setting track 2 on an empty state makes three slots, with 0 and 1 left empty. Growing can
    // move the entries, so pointers returned earlier may become invalid.
    if (static_cast<std::size_t>(track) >= _tracks.size()) _tracks.resize(static_cast<std::size_t>(track) + 1);
    auto& entry = _tracks[static_cast<std::size_t>(track)];
    // The new entry starts at time 0 with timeScale 1, even when the same animation was already on
    // the track.
    entry = TrackEntry{animation, loop};
    return &*entry;
}

TrackEntry* AnimationState::GetCurrent(int track) {
    if (track < 0 || static_cast<std::size_t>(track) >= _tracks.size()) return nullptr;
    auto& entry = _tracks[static_cast<std::size_t>(track)];
    return entry ? &*entry : nullptr;
}

void AnimationState::Update(float dt) {
    for (auto& entry : _tracks) {
        if (!entry || entry->complete) continue;
        entry->trackTime += dt * timeScale * entry->timeScale;
        const float duration = entry->animation->duration;
        if (entry->trackTime < duration) continue;
        // With duration 2, a looping entry at 2.3 wraps to 0.3. A zero duration completes instead,
        // since fmod by zero gives NaN.
        if (entry->loop && duration > 0.0f)
            entry->trackTime = std::fmod(entry->trackTime, duration);
        else
            entry->complete = true;
    }
}

void SkeletonAnimation::Initialize() {
    // Both are dropped first, so calling this without data leaves them null and Update does
    // nothing.
    _skeleton.reset();
    _state.reset();
    if (!skeletonData) return;
    _skeleton = std::make_unique<Skeleton>(Skeleton{skeletonData});
    _state = std::make_unique<AnimationState>(skeletonData);
    if (!animationName.empty()) _state->SetAnimation(0, animationName, loop);
}

void SkeletonAnimation::Awake() { Initialize(); }

void SkeletonAnimation::Update() {
    if (_state) _state->Update(static_cast<float>(Time::deltaTime()) * timeScale);
}

}  // namespace Engine::Bonework
