/*
 * Simulates an emitter by counting: a particle is just the age at which it was born, kept in
 * _births. The public controls set flags on this emitter and, if asked, on those of its children,
 * while Update and Simulate pass time to Step, which handles deaths, births and the clock. A run
 * begins in Restart and ends in Step once emission has stopped and no births remain, or at once
 * when Stop clears.
 */
#include "engine/fx/particle_system.hpp"

#include <algorithm>
#include <cmath>

#include "engine/fx/renderer.hpp"
#include "engine/game_object.hpp"
#include "engine/time.hpp"

namespace Engine {

std::vector<ParticleSystem*> ParticleSystem::Systems(bool withChildren) {
    if (!withChildren || !gameObject()) return {this};
    return gameObject()->GetComponentsInChildren<ParticleSystem>(true);
}

ParticleSystemRenderer* ParticleSystem::renderer() const { return GetComponent<ParticleSystemRenderer>(); }

void ParticleSystem::Awake() {
    if (playOnAwake) Play(false);
}

void ParticleSystem::Play(bool withChildren) {
    for (ParticleSystem* s : Systems(withChildren)) {
        // A paused emitter resumes with its time and particles intact; Restart is for one that is
        // not playing.
        if (s->_paused) {
            s->_paused = false;
            continue;
        }
        if (s->_playing) continue;
        s->Restart();
    }
}

// Called only while not playing, when _births is already empty, so setting _age back to zero
// cannot strand old birth ages.
void ParticleSystem::Restart() {
    _playing = true;
    _stopping = false;
    // The setting is sampled here, so changing emissionEnabled during a run has no effect until
    // the next start.
    _emitting = emissionEnabled;
    _time = 0.0f;
    _age = 0.0;
    _pendingEmission = 0.0;
}

void ParticleSystem::Pause(bool withChildren) {
    for (ParticleSystem* s : Systems(withChildren))
        if (s->_playing) s->_paused = true;
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
    for (ParticleSystem* s : Systems(withChildren)) {
        s->_emitting = false;
        s->_stopping = true;
        // Unpausing lets Update keep stepping, so the remaining particles can age and die.
        s->_paused = false;
        if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) {
            s->_births.clear();
            s->_playing = false;
            s->_time = 0.0f;
        }
    }
}

void ParticleSystem::Clear(bool withChildren) {
    for (ParticleSystem* s : Systems(withChildren)) s->_births.clear();
}

void ParticleSystem::Simulate(float t, bool withChildren, bool restart) {
    for (ParticleSystem* s : Systems(withChildren)) {
        // Without `restart` the step adds to the current run, so two calls of 1 second advance it
        // by 2.
        if (restart) {
            s->_births.clear();
            s->_playing = false;
            s->_paused = false;
        }
        if (!s->_playing) s->Restart();
        s->Step(t);
        // A run that ended within the step stays stopped rather than paused.
        if (s->_playing) s->_paused = true;
    }
}

void ParticleSystem::SetTime(float t) {
    // With duration 5, a time of 12 becomes 2 when looping and 5 otherwise. Particles and their
    // ages are unaffected.
    _time = duration > 0.0f && loop ? std::fmod(std::max(t, 0.0f), duration) : std::clamp(t, 0.0f, duration);
}

void ParticleSystem::Update() {
    if (!_playing || _paused) return;
    Step(useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
}

void ParticleSystem::Step(double dt) {
    if (dt <= 0.0) return;
    // Ages only grow during a run, so the oldest birth is in front and removal can stop at the
    // first live one.
    _age += dt;
    while (!_births.empty() && _age - _births.front() >= startLifetime) _births.pop_front();
    if (_emitting) {
        // Fractions carry over: at rate 10, a 0.25 s step gives 2.5, so two are born and 0.5 waits
        // for the next step.
        _pendingEmission += rateOverTime * dt;
        // A long step (a simulation) emits at most one lifetime's worth: the older ones are dead.
        const double alive = std::ceil(rateOverTime * startLifetime);
        // At rate 10 and lifetime 5 the cap is 50, so simulating 100 seconds adds 50 births
        // instead of 1000, all stamped with the same age.
        if (_pendingEmission > alive) _pendingEmission = alive;
        for (; _pendingEmission >= 1.0; _pendingEmission -= 1.0) _births.push_back(_age);
    }
    _time += static_cast<float>(dt);
    // With duration 5, reaching 5.5 wraps to 0.5 when looping; otherwise time holds at 5 while the
    // last particles live out.
    if (_time >= duration) {
        if (loop && duration > 0.0f) {
            _time = std::fmod(_time, duration);
        } else {
            _time = duration;
            _emitting = false;
            _stopping = true;
        }
    }
    if (_stopping && _births.empty()) {
        _playing = false;
        _time = 0.0f;
    }
}

}  // namespace Engine
