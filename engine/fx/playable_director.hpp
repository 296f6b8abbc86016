#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/component.hpp"

namespace Engine {

// What an output of a timeline track drives.
enum class PlayableOutput { None, GameObject, Animator, AudioSource };

struct PlayableBinding {
    std::string streamName;
    PlayableOutput outputTargetType = PlayableOutput::None;
};

struct TrackAsset {
    std::string name;
    bool muted = false;
    std::vector<PlayableBinding> outputs;
};

// Something a director plays.
class PlayableAsset {
public:
    virtual ~PlayableAsset() = default;
    virtual double duration() const = 0;
};

class TimelineAsset final : public PlayableAsset {
public:
    double length = 0.0;
    std::vector<TrackAsset> tracks;

    double duration() const override { return length; }
};

enum class PlayState { Paused, Playing };
enum class DirectorWrapMode { Hold, Loop, None };

// A timeline player. While playing, `time` advances with game time (real time with `unscaled`);
// at the end it holds, loops or stops by `extrapolationMode`. The playback graph takes the tracks'
// mute flags when it is built (on Play, or RebuildGraph).
class PlayableDirector : public Component {
public:
    std::shared_ptr<PlayableAsset> playableAsset;
    DirectorWrapMode extrapolationMode = DirectorWrapMode::None;
    bool playOnAwake = false;
    bool unscaled = false;
    double time = 0.0;

    double duration() const { return playableAsset ? playableAsset->duration() : 0.0; }
    PlayState state() const { return _state; }
    void Play();
    void Pause() { _state = PlayState::Paused; }
    void Stop();
    // Applies the current time to what the timeline drives.
    void Evaluate() { _evaluatedTime = time; }
    void RebuildGraph();

    double evaluatedTime() const { return _evaluatedTime; }
    int graphBuilds() const { return _graphBuilds; }
    // The mute flag of each track as the playback graph has it.
    const std::vector<bool>& graphMutedTracks() const { return _graphMuted; }

protected:
    void Awake() override;
    void Update() override;

private:
    PlayState _state = PlayState::Paused;
    double _evaluatedTime = 0.0;
    int _graphBuilds = 0;
    std::vector<bool> _graphMuted;
};

}  // namespace Engine
