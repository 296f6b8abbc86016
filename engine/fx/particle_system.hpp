#pragma once

#include <deque>
#include <vector>

#include "engine/component.hpp"
#include "engine/fx/min_max_curve.hpp"

namespace Engine {

class ParticleSystemRenderer;

enum class ParticleSystemStopBehavior { StopEmittingAndClear, StopEmitting };

// A particle emitter. While playing, its time advances each frame (game time, or real time with
// `useUnscaledTime`), it emits `rateOverTime` particles a second while emitting, and each particle
// lives `startLifetime` seconds. Without `loop` it stops emitting after `duration` and stops once
// its last particle has died. The "withChildren" operations reach the emitters of the child objects.
class ParticleSystem : public Component {
public:
    float duration = 5.0f;
    bool loop = true;
    float startLifetime = 5.0f;
    bool useUnscaledTime = false;
    bool playOnAwake = false;
    bool startRotation3D = false;
    MinMaxCurve startRotation;  // radians
    MinMaxCurve startRotationX;
    MinMaxCurve startRotationY;
    MinMaxCurve startRotationZ;
    bool emissionEnabled = true;
    float rateOverTime = 10.0f;

    void Play(bool withChildren = true);
    void Pause(bool withChildren = true);
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    void Clear(bool withChildren = true);
    // Runs the emitter `t` seconds ahead at once (from the start with `restart`) and leaves it paused.
    void Simulate(float t, bool withChildren = true, bool restart = true);

    bool isPlaying() const { return _playing && !_paused; }
    bool isPaused() const { return _paused; }
    bool isStopped() const { return !_playing && !_paused; }
    bool isEmitting() const { return _emitting; }
    float time() const { return _time; }
    void SetTime(float t);
    int particleCount() const { return static_cast<int>(_births.size()); }
    ParticleSystemRenderer* renderer() const;

protected:
    void Awake() override;
    void Update() override;

private:
    std::vector<ParticleSystem*> Systems(bool withChildren);
    void Restart();
    void Step(double dt);

    bool _playing = false;
    bool _stopping = false;  // emission has ended: the emitter stops with its last particle
    bool _paused = false;
    bool _emitting = false;
    float _time = 0.0f;
    double _age = 0.0;          // time since the last start, for particle lifetimes
    double _pendingEmission = 0.0;
    std::deque<double> _births;  // birth ages of the live particles, oldest first
};

}  // namespace Engine
