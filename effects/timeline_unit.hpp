/*
 * Drives timeline directors through their enabled flag and playback calls. Pause and Resume only
 * switch the flag, so Stop is what ends playback.
 */
#pragma once

#include "effects/unit_list.hpp"
#include "engine/fx/playable_director.hpp"

// The timeline players of an effect node.
struct TimelineUnit {
    UnitList<Engine::PlayableDirector> playableDirectors;

    // Enables the director before playing it, since Stop and Pause leave it disabled. The returned
    // length is 0 whatever the timelines last.
    float Play() {
        ForEachLive(playableDirectors, {}, [](Engine::PlayableDirector& d) {
            d.SetEnabled(true);
            d.Play();
        });
        return 0.0f;
    }
    void Pause() {
        ForEachLive(playableDirectors, {}, [](Engine::PlayableDirector& d) { d.SetEnabled(false); });
    }
    void Resume() {
        ForEachLive(playableDirectors, {}, [](Engine::PlayableDirector& d) { d.SetEnabled(true); });
    }
    void Seek(float t) {
        // Only sets the time; it neither enables nor starts the director.
        ForEachLive(playableDirectors, {}, [t](Engine::PlayableDirector& d) { d.time = t; });
    }
    void Stop() {
        ForEachLive(playableDirectors, {}, [](Engine::PlayableDirector& d) {
            d.SetEnabled(false);
            d.Stop();
        });
    }
};
