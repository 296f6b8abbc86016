/*
 * Sets the muted flag on those tracks of a timeline that have at least one audio source output and
 * leaves the others as they are.
 */
#include "framework/core/timeline_util.hpp"

#include <algorithm>
#include <memory>

#include "engine/fx/playable_director.hpp"

namespace Framework {

void TimelineUtil::AudioMuted(Engine::PlayableDirector* director, bool muted, bool rebuild) {
    if (!director) return;
    // The cast gives null for a missing asset and for one of another type alike; neither leads to
    // a rebuild.
    auto timeline = std::dynamic_pointer_cast<Engine::TimelineAsset>(director->playableAsset);
    if (!timeline) return;
    // Taken by reference, because the flag has to land on the asset's own track.
    for (Engine::TrackAsset& track : timeline->tracks) {
        const bool drivesAudio = std::any_of(track.outputs.begin(), track.outputs.end(), [](const auto& output) {
            return output.outputTargetType == Engine::PlayableOutput::AudioSource;
        });
        if (drivesAudio) track.muted = muted;
    }
    if (rebuild) director->RebuildGraph();
}

void TimelineUtil::AudioMuted(std::span<Engine::PlayableDirector* const> directors, bool muted, bool rebuild) {
    for (Engine::PlayableDirector* director : directors) AudioMuted(director, muted, rebuild);
}

}  // namespace Framework
