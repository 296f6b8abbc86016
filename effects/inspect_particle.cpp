/*
 * Turns pointer presses into single plays of the first player, and does nothing if there is none.
 */
#include "effects/inspect_particle.hpp"

#include "engine/platform/input.hpp"

void InspectParticle::Update() {
    ParticleSystemPlayer* first = psps.empty() ? nullptr : psps.front().Get();
    if (!first) return;
    // If both buttons go down in one frame, the primary one wins.
    if (Engine::Input::GetMouseButtonDown(0)) {
        first->SetFacing(1);
        first->Play(ParticleSystemMode::Once);
    } else if (Engine::Input::GetMouseButtonDown(1)) {
        first->SetFacing(-1);
        first->Play(ParticleSystemMode::Once);
    }
}
