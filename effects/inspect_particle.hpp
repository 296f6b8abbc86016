#pragma once

#include <vector>

#include "effects/particle_system_player.hpp"

// A test aid: the primary pointer button plays the first player as authored, the secondary one
// mirrored, each once.
class InspectParticle : public Engine::Component {
public:
    std::vector<Engine::Handle<ParticleSystemPlayer>> psps;

protected:
    void Update() override;
};
