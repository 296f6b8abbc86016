#pragma once

#include <span>

namespace Engine {
class PlayableDirector;
}

namespace Framework {

// Mutes or unmutes the audio of timeline players: every track with an output bound to an audio
// source. With `rebuild` the player's graph is rebuilt so the change takes effect at once. A missing
// player, or one without a timeline, is left alone.
class TimelineUtil {
public:
    static void AudioMuted(Engine::PlayableDirector* director, bool muted, bool rebuild);
    static void AudioMuted(std::span<Engine::PlayableDirector* const> directors, bool muted, bool rebuild);
};

}  // namespace Framework
