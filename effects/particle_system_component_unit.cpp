/*
 * Passes a node's playback calls on to its scripted components and joins their separate
 * preparations into one signal. Prepare hooks and starts each live component. Each report makes
 * the unit check them all again, and `onPrepared` is called when none is left waiting.
 */
#include "effects/particle_system_component_unit.hpp"

#include "framework/core/exec.hpp"

void ParticleSystemComponentUnit::Play(ParticleSystemMode mode) {
    ForEachLive(pscs, kMissing, [mode](ParticleSystemComponent& c) { c.Play(mode); });
}

void ParticleSystemComponentUnit::Pause() {
    ForEachLive(pscs, kMissing, [](ParticleSystemComponent& c) { c.Pause(); });
}

void ParticleSystemComponentUnit::Resume() {
    ForEachLive(pscs, kMissing, [](ParticleSystemComponent& c) { c.Resume(); });
}

void ParticleSystemComponentUnit::Seek(float t) {
    ForEachLive(pscs, kMissing, [t](ParticleSystemComponent& c) { c.Seek(t); });
}

void ParticleSystemComponentUnit::Stop() {
    ForEachLive(pscs, kMissing, [](ParticleSystemComponent& c) { c.Stop(); });
}

void ParticleSystemComponentUnit::Flip(int dir) {
    ForEachLive(pscs, kMissing, [dir](ParticleSystemComponent& c) { c.Flip(dir); });
}

bool ParticleSystemComponentUnit::isPreparing() const {
    for (const auto& handle : pscs)
        if (const ParticleSystemComponent* c = handle.Get(); c && c->isPreparing()) return true;
    return false;
}

// Missing entries are passed over, so they can't hold up the others, and a unit with no live
// component counts as prepared.
bool ParticleSystemComponentUnit::isPrepared() const {
    for (const auto& handle : pscs)
        if (const ParticleSystemComponent* c = handle.Get(); c && !c->isPrepared()) return false;
    return true;
}

void ParticleSystemComponentUnit::Prepare() {
    if (isPreparing() || isPrepared()) return;
    ForEachLive(pscs, kMissing, [this](ParticleSystemComponent& c) {
        // Bound to the component, so the unit hears only from live ones.
        c.onPrepared = Engine::Delegate<void(ParticleSystemComponent*)>(
            &c, [this](ParticleSystemComponent* prepared) { OnComponentPrepared(prepared); });
        // The hook has to be in place first, since the default Prepare reports back before it
        // returns.
        c.Prepare();
    });
}

// The hooks hold this unit's address, so a component that finished later would call into a unit no
// longer there.
void ParticleSystemComponentUnit::Detach() {
    for (const auto& handle : pscs)
        if (ParticleSystemComponent* c = handle.Get()) c->onPrepared = {};
}

void ParticleSystemComponentUnit::OnComponentPrepared(ParticleSystemComponent*) {
    if (isPrepared()) Framework::Exec::Ex(onPrepared, this);
}
