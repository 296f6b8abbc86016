#pragma once

#include "engine/ui/mesh_effect.hpp"

namespace Framework::UI {

// Shrinks the graphic to a centred area of `width` x `height` and fills the margin around it with
// fully transparent quads (so the element keeps covering its whole rectangle).
class VisibleArea : public Engine::MeshEffect {
public:
    float width = 0.0f;
    float height = 0.0f;
    // Measured each time the component is enabled: the rectangle's edges and the margin on each side.
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    float paddingHorizontal = 0.0f;
    float paddingVertical = 0.0f;

    void ModifyMesh(Engine::MeshBuilder& mesh) override;

protected:
    void OnEnable() override;
};

}  // namespace Framework::UI
