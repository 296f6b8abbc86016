/*
 * Rewrites each vertex in place: a u of 0.25 becomes 0.75, while v stays as read.
 */
#include "framework/ui/uv_flip.hpp"

namespace Framework::UI {

void UVFlip::ModifyMesh(Engine::MeshBuilder& mesh) {
    for (int i = 0; i < mesh.vertexCount(); ++i) {
        auto vertex = mesh.ReadVertex(i);
        vertex.uv0 = {1.0f - vertex.uv0.x, vertex.uv0.y, 0.0f, 0.0f};
        mesh.SetVertex(i, vertex);
    }
}

}  // namespace Framework::UI
