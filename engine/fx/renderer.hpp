#pragma once

#include <deque>

#include "engine/component.hpp"

namespace Engine {

// Something drawn in the world, ordered within its sorting layer by `sortingOrder`.
class Renderer : public Component {
public:
    int sortingOrder = 0;
};

class MeshRenderer : public Renderer {};

// A trail behind a moving object: a point is laid each frame while enabled and fades after `time`
// seconds of game time.
class TrailRenderer : public Renderer {
public:
    float time = 5.0f;

    int positionCount() const { return static_cast<int>(_pointTimes.size()); }
    void Clear() { _pointTimes.clear(); }

protected:
    void Update() override;

private:
    std::deque<double> _pointTimes;
};

enum class ParticleSystemRenderMode { Billboard, Stretch, HorizontalBillboard, VerticalBillboard, Mesh, None };
enum class ParticleSystemRenderSpace { View, World, Local, Facing, Velocity };

// How an emitter's particles are drawn.
class ParticleSystemRenderer : public Renderer {
public:
    ParticleSystemRenderMode renderMode = ParticleSystemRenderMode::Billboard;
    ParticleSystemRenderSpace alignment = ParticleSystemRenderSpace::View;
    float lengthScale = 2.0f;  // stretched billboards
};

}  // namespace Engine
