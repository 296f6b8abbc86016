/*
 * Measures the element's edges and margins on enabling and reuses those stored numbers whenever
 * the mesh is modified, so a later resize waits for the next enabling.
 */
#include "framework/ui/visible_area.hpp"

#include "framework/ui/element_rect.hpp"

namespace Framework::UI {

namespace {

float Sign(float value) { return value > 0.0f ? 1.0f : value < 0.0f ? -1.0f : 0.0f; }

}  // namespace

void VisibleArea::OnEnable() {
    const auto box = ElementRect::Of(*this);
    left = box.left();
    right = box.right();
    top = box.top();
    bottom = box.bottom();
    // A box 200 wide with width 160 gives 20 per side.
    paddingHorizontal = (box.width() - width) / 2;
    paddingVertical = (box.height() - height) / 2;
}

void VisibleArea::ModifyMesh(Engine::MeshBuilder& mesh) {
    if (mesh.vertexCount() == 0) return;
    Engine::UIVertex vertex;
    for (int i = 0; i < mesh.vertexCount(); ++i) {
        vertex = mesh.ReadVertex(i);
        // With margin 20, x = 100 becomes 80, -100 becomes -80 and 0 stays.
        vertex.position.x -= paddingHorizontal * Sign(vertex.position.x);
        vertex.position.y -= paddingVertical * Sign(vertex.position.y);
        mesh.SetVertex(i, vertex);
    }
    // The last vertex read, now with zero alpha, is the template for every margin corner.
    vertex.color.a = 0;
    auto at = [&vertex](float x, float y) {
        Engine::UIVertex corner = vertex;
        corner.position.x = x;
        corner.position.y = y;
        return corner;
    };
    const float l = left, r = right, t = top, b = bottom, ph = paddingHorizontal, pv = paddingVertical;
    // The bottom and top strips stop at the side strips, which take the full height, so no corner
    // is covered twice.
    mesh.AddQuad({at(l + ph, b), at(l + ph, b + pv), at(r - ph, b + pv), at(r - ph, b)});
    mesh.AddQuad({at(l + ph, t - pv), at(l + ph, t), at(r - ph, t), at(r - ph, t - pv)});
    mesh.AddQuad({at(l, b), at(l, t), at(l + ph, t), at(l + ph, b)});
    mesh.AddQuad({at(r - ph, b), at(r - ph, t), at(r, t), at(r, b)});
}

}  // namespace Framework::UI
