#pragma once

#include <cstdint>
#include <optional>

#include "effects/animation_unit.hpp"
#include "effects/animator_unit.hpp"
#include "effects/held_timer.hpp"
#include "effects/image_unit.hpp"
#include "effects/particle_system_component_unit.hpp"
#include "effects/particle_system_unit.hpp"
#include "effects/renderer_unit.hpp"
#include "effects/skeleton_animation_unit.hpp"
#include "effects/timeline_unit.hpp"
#include "effects/trail_unit.hpp"
#include "engine/lifetime.hpp"

// One branch of an effect: its parts grouped by kind, started `delay` seconds after the effect and,
// in Once mode, stopped `duration` seconds after its own start. A unit left empty (nullopt) is
// skipped by every operation.
struct ParticleSystemNode {
    bool unscaled = false;
    Engine::Delegate<void(ParticleSystemNode*)> onPrepared;
    float delay = 0.0f;
    float duration = 0.0f;
    std::optional<ParticleSystemUnit> psu;
    std::optional<AnimationUnit> au;
    std::optional<AnimatorUnit> atu;
    std::optional<SkeletonAnimationUnit> sau;
    std::optional<ImageUnit> iu;
    std::optional<RendererUnit> ru;
    std::optional<TrailUnit> tu;
    std::optional<ParticleSystemComponentUnit> pscu;
    std::optional<TimelineUnit> tlu;
    HeldTimer invokeID;      // the pending delayed start
    HeldTimer stopInvokeID;  // the pending automatic stop
    ParticleSystemMode particleSystemMode = ParticleSystemMode::Once;

    void Play(ParticleSystemMode mode);
    // Holds a pending start or stop (Resume schedules it again for the time it had left) and pauses
    // the units of a started node.
    void Pause();
    void Resume();
    // Moves the started units to `t` seconds after the node's start; nothing before its start.
    void Seek(float t);
    void Stop();
    void Prepare();
    bool isPreparing() const { return pscu && pscu->isPreparing(); }
    bool isPrepared() const { return !pscu || pscu->isPrepared(); }
    void SetSortingOrder(int order);
    void SetFacing(int facing);

    // The component whose life bounds the node's timers and callbacks (its player); timers of a
    // node whose host is gone are never called.
    void SetHost(Engine::Component* host) { _host = host; }
    // Cancels the timers and unhooks the prepared components (before the node moves or goes away).
    void Detach();

private:
    void StartNow();
    Engine::Action Call(void (ParticleSystemNode::*member)());

    Engine::Handle<Engine::Component> _host;
    // Bounds the callbacks that refer to this node: a copy or a moved-to node has a life of its own.
    Engine::Lifetime _lifetime;
};
