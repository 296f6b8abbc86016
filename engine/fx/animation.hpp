#pragma once

#include <string>
#include <vector>

#include "engine/component.hpp"

namespace Engine {

// The playing state of one clip of a legacy animation.
struct AnimationState {
    std::string name;
    float length = 0.0f;
    bool loop = false;
    float time = 0.0f;
    float speed = 1.0f;
    bool enabled = false;  // playing

    float normalizedTime() const { return length > 0.0f ? time / length : 0.0f; }
    void SetNormalizedTime(float t) { time = t * length; }
};

// A legacy (clip-list) animation. `clip` names the default clip. A playing state advances with game
// time while the component is enabled; a clip that does not loop ends at its length.
class Animation : public Component {
public:
    std::string clip;
    bool playAutomatically = false;

    void AddClip(std::string name, float length, bool loop = false);
    // Plays the default clip (false when there is none).
    bool Play();
    bool Play(const std::string& name);
    void Stop();
    bool isPlaying() const;
    AnimationState* GetState(const std::string& name);
    const std::vector<AnimationState>& states() const { return _states; }
    // The length of the default clip (0 without one).
    float clipLength() const;

protected:
    void Awake() override;
    void Update() override;

private:
    std::vector<AnimationState> _states;
};

}  // namespace Engine
