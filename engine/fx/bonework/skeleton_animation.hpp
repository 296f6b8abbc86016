#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.hpp"

// The skeletal-animation runtime of the headless engine: skeleton data with named animations, an
// animation state with tracks, and the component that drives them with game time.
namespace Engine::Bonework {

struct Animation {
    std::string name;
    float duration = 0.0f;
};

struct SkeletonData {
    std::vector<Animation> animations;

    const Animation* FindAnimation(const std::string& name) const;
};

struct Skeleton {
    std::shared_ptr<const SkeletonData> data;
};

// What plays on one track.
struct TrackEntry {
    const Animation* animation = nullptr;
    bool loop = false;
    float trackTime = 0.0f;
    float timeScale = 1.0f;
    bool complete = false;
};

class AnimationState {
public:
    float timeScale = 1.0f;

    // Sets the animation of a track (null when the data has no animation of that name).
    TrackEntry* SetAnimation(int track, const std::string& name, bool loop);
    TrackEntry* GetCurrent(int track);
    void ClearTracks() { _tracks.clear(); }
    void Update(float dt);

    explicit AnimationState(std::shared_ptr<const SkeletonData> data) : _data(std::move(data)) {}

private:
    std::shared_ptr<const SkeletonData> _data;
    std::vector<std::optional<TrackEntry>> _tracks;
};

// A skeleton on a scene object. `skeletonData` set before it wakes gives it a skeleton and an
// animation state; `animationName` then starts on track 0 with `loop`.
class SkeletonAnimation : public Component {
public:
    std::shared_ptr<const SkeletonData> skeletonData;
    std::string animationName;
    bool loop = false;
    float timeScale = 1.0f;

    Skeleton* skeleton() { return _skeleton.get(); }
    AnimationState* state() { return _state.get(); }
    // Builds the skeleton and state from `skeletonData` (again); without data there are none.
    void Initialize();

protected:
    void Awake() override;
    void Update() override;

private:
    std::unique_ptr<Skeleton> _skeleton;
    std::unique_ptr<AnimationState> _state;
};

}  // namespace Engine::Bonework
