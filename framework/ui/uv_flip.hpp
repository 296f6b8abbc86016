#pragma once

#include "engine/ui/mesh_effect.hpp"

namespace Framework::UI {

// Mirrors the graphic's texture horizontally: uv0 x becomes 1 - x (and uv0 z and w 0).
class UVFlip : public Engine::MeshEffect {
public:
    void ModifyMesh(Engine::MeshBuilder& mesh) override;
};

}  // namespace Framework::UI
