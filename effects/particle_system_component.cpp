/*
 * Supplies the defaults for scripted effect parts; preparation is finished before Prepare returns.
 */
#include "effects/particle_system_component.hpp"

#include "framework/core/exec.hpp"

void ParticleSystemComponent::Prepare() { NotifyPrepared(); }

float ParticleSystemComponent::Play(ParticleSystemMode mode) {
    (void)mode;
    return 0.0f;
}

void ParticleSystemComponent::NotifyPrepared() {
    // Both flags change before the callback, because the unit checks them from inside it.
    _isPreparing = false;
    _isPrepared = true;
    Framework::Exec::Ex(onPrepared, this);
}
