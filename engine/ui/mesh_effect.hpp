#pragma once

#include "engine/component.hpp"
#include "engine/ui/mesh_builder.hpp"

namespace Engine {

// A component that rewrites the mesh of the graphic on its object each time that graphic rebuilds.
// The graphic calls the effects on its object in component order, each while it is active and
// enabled and the mesh has at least one vertex, after producing its own geometry.
class MeshEffect : public Component {
public:
    virtual void ModifyMesh(MeshBuilder& mesh) = 0;
};

}  // namespace Engine
