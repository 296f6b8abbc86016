#pragma once

#include <optional>
#include <string>
#include <vector>

#include "effects/particle_system_node.hpp"

namespace Engine {
class GameObject;
}

// A node as an effect template describes it: its timings and, per unit, the paths of the objects
// (relative to the effect's root, "" for the root itself) whose parts of that kind it drives. A unit
// the description leaves out is missing from the node.
struct AuthoredNode {
    using Paths = std::optional<std::vector<std::string>>;

    float delay = 0.0f;
    float duration = 0.0f;
    Paths psu, au, atu, sas, smrs, iu, ru, tu, pscu, tlu;

    // The node with each path resolved under `root`; a path that names no such part gives an entry
    // that is missing (and reported when the node uses it).
    ParticleSystemNode Resolve(Engine::GameObject& root) const;
};
