#pragma once

#include "effects/particle_system_component.hpp"
#include "effects/unit_list.hpp"

// The scripted components of an effect node (videos and the like), with their preparation.
struct ParticleSystemComponentUnit {
    static constexpr std::string_view kMissing = "脚本组件异常";

    // Called with the unit once all its components are prepared.
    Engine::Delegate<void(ParticleSystemComponentUnit*)> onPrepared;
    UnitList<ParticleSystemComponent> pscs;

    void Play(ParticleSystemMode mode);
    void Pause();
    void Resume();
    void Seek(float t);
    void Stop();
    void Flip(int dir);
    void SetFacing(int facing) { Flip(facing); }

    // Prepares each component; `onPrepared` follows once the last one is. An empty unit is prepared
    // from the start and never calls it.
    void Prepare();
    bool isPreparing() const;
    bool isPrepared() const;
    // Unhooks the components from this unit (before the unit moves or goes away).
    void Detach();

private:
    void OnComponentPrepared(ParticleSystemComponent* component);
};
