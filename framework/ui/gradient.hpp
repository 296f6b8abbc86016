#pragma once

#include <optional>
#include <vector>

#include "engine/ui/color_gradient.hpp"
#include "engine/ui/mesh_effect.hpp"

namespace Framework::UI {

// Replaces the graphic's mesh by a strip of quads across the mesh's bounds, one band boundary per
// alpha key of `gradient`, coloured from the gradient (bottom to top, or left to right). The
// strip starts at the mesh's bottom (left) edge and ends at the far edge, or before it where the
// last alpha key's time is below 1.
class Gradient : public Engine::MeshEffect {
public:
    enum class Orientation { Vertical = 0, Horizontal = 1 };

    Orientation orientation = Orientation::Vertical;
    // Without one, or with fewer than two alpha keys or no colour key, the mesh is left alone.
    std::optional<Engine::ColorGradient> gradient;

    // Measured at each rebuild: the rectangle's edges, the bounds of the mesh and its uv0 range.
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    float rl = 0.0f;
    float rr = 0.0f;
    float rt = 0.0f;
    float rb = 0.0f;
    float rw = 0.0f;
    float rh = 0.0f;
    float minU = 0.0f;
    float maxU = 0.0f;
    float minV = 0.0f;
    float maxV = 0.0f;

    void ModifyMesh(Engine::MeshBuilder& mesh) override;

    // The triangles of a strip of `n` - 1 quads in the strip's vertex order, each quad sharing an
    // edge with the one before: appended to `indices`.
    static void BuildIndices(std::vector<int>& indices, int n);

private:
    void Measure(const Engine::MeshBuilder& mesh);
};

}  // namespace Framework::UI
