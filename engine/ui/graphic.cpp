/*
 * Works out where a UI element lies and builds its mesh in the element's own space. LateUpdate
 * calls Rebuild when the mesh is outdated; Rebuild lets PopulateMesh add the geometry and then
 * passes the same mesh through the enabled effects. Subclasses change the shape by overriding
 * PopulateMesh, and can use AddQuad for it.
 */
#include "engine/ui/graphic.hpp"

#include "engine/game_object.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/mesh_effect.hpp"
#include "engine/ui/rect_layout.hpp"
#include "engine/ui/rect_transform.hpp"

namespace Engine {

Canvas* Graphic::canvas() const {
    return gameObject() ? gameObject()->GetComponentInParent<Canvas>() : nullptr;
}

Rect Graphic::screenRect() const {
    if (auto* transform = GetComponent<RectTransform>())
        if (auto laidOut = RectLayout::ScreenRect(*transform)) return *laidOut;
    return rect;
}

bool Graphic::Raycast(Vector2 screenPoint) const { return screenRect().Contains(screenPoint); }

Rect Graphic::localRect() const {
    // Under a canvas a stretched element is as large as its anchors make it.
    if (auto* transform = GetComponent<RectTransform>()) return RectLayout::RectOf(*transform);
    // Centred on the origin: 200 by 100 gives x -100 to 100 and y -50 to 50.
    return {-rect.width / 2, -rect.height / 2, rect.width, rect.height};
}

void Graphic::Rebuild() {
    // Cleared first, so a mark set while the mesh is being built survives until the next
    // LateUpdate.
    _verticesDirty = false;
    _builtRect = localRect();
    _mesh.Clear();
    if (drawsMesh()) PopulateMesh(_mesh);
    if (!gameObject()) return;
    // Each effect works on what the one before it left; an emptied mesh ends the chain.
    for (auto* effect : gameObject()->GetComponents<MeshEffect>()) {
        if (_mesh.vertexCount() == 0) break;
        if (effect->isActiveAndEnabled()) effect->ModifyMesh(_mesh);
    }
}

void Graphic::PopulateMesh(MeshBuilder& mesh) const { AddQuad(mesh, localRect(), {0, 0, 1, 1}); }

void Graphic::LateUpdate() {
    if (meshOutdated()) Rebuild();
}

void Graphic::AddQuad(MeshBuilder& mesh, const Rect& box, const Rect& uv) const {
    UIVertex v;
    v.color = Color32::From(color);
    auto corner = [&](float x, float y, float u, float w) {
        UIVertex c = v;
        c.position = {x, y, 0.0f};
        c.uv0 = {u, w, 0.0f, 0.0f};
        return c;
    };
    mesh.AddQuad({corner(box.xMin(), box.yMin(), uv.xMin(), uv.yMin()),
                  corner(box.xMin(), box.yMax(), uv.xMin(), uv.yMax()),
                  corner(box.xMax(), box.yMax(), uv.xMax(), uv.yMax()),
                  corner(box.xMax(), box.yMin(), uv.xMax(), uv.yMin())});
}

}  // namespace Engine
