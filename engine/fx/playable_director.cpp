/*
 * Runs a playback clock that moves once per frame while playing, then copies it into the evaluated
 * time. Reaching the asset's duration clamps, wraps or rewinds it.
 */
#include "engine/fx/playable_director.hpp"

#include <cmath>

#include "engine/time.hpp"

namespace Engine {

void PlayableDirector::Awake() {
    if (playOnAwake) Play();
}

void PlayableDirector::Play() {
    // Later calls reuse the graph, so changed mute flags need an explicit RebuildGraph.
    if (_graphBuilds == 0) RebuildGraph();
    _state = PlayState::Playing;
}

void PlayableDirector::Stop() {
    _state = PlayState::Paused;
    time = 0.0;
    Evaluate();
}

void PlayableDirector::RebuildGraph() {
    ++_graphBuilds;
    _graphMuted.clear();
    if (const auto* timeline = dynamic_cast<const TimelineAsset*>(playableAsset.get()))
        for (const TrackAsset& track : timeline->tracks) _graphMuted.push_back(track.muted);
}

void PlayableDirector::Update() {
    if (_state != PlayState::Playing) return;
    time += unscaled ? Time::unscaledDeltaTime() : Time::deltaTime();
    const double length = duration();
    if (time >= length) {
        switch (extrapolationMode) {
            case DirectorWrapMode::Hold: time = length; break;
            // With length 4 and time 9.5 this gives 1.5; the zero test keeps fmod from returning
            // NaN.
            case DirectorWrapMode::Loop: time = length > 0.0 ? std::fmod(time, length) : 0.0; break;
            case DirectorWrapMode::None: Stop(); return;
        }
    }
    Evaluate();
}

}  // namespace Engine
