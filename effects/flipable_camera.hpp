#pragma once

#include "engine/component.hpp"
#include "engine/ui/camera.hpp"

// Holds the camera of its object, for effects that mirror what a camera shows.
class FlipableCamera : public Engine::Component {
public:
    Engine::Camera* cam() const { return _camera.Get(); }

protected:
    void Awake() override { _camera = GetComponent<Engine::Camera>(); }

private:
    Engine::Handle<Engine::Camera> _camera;
};

// A marker on the skeletal-animation objects of effect trees.
class ParticleSystemNodeSkeletonAnimation : public Engine::Component {};
