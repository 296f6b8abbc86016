#pragma once

#include "engine/component.hpp"
#include "engine/platform/math_types.hpp"
#include "engine/ui/color.hpp"
#include "engine/ui/mesh_builder.hpp"

namespace Engine {

class Canvas;

// A visible UI element: its colour, its screen rectangle (pixels, origin at the lower left) and
// whether pointer input stops at it.
//
// Its mesh lies in its own space, `localRect()`. The graphic rebuilds the mesh on `Rebuild()` and,
// once marked with `SetVerticesDirty()` or once its rect is no longer the one the mesh was built in
// (a stretched element whose canvas was scaled anew), in the next LateUpdate (a new graphic starts
// marked); code that changes what the element shows marks it. A rebuild produces the element's own
// geometry and then runs the mesh effects on its object.
class Graphic : public Component {
public:
    Color color = Color::white();
    bool raycastTarget = true;
    Rect rect;

    // The nearest canvas at or above this element, or null.
    Canvas* canvas() const;
    // Where the element lies on the screen: laid out from its RectTransform when it has one under a
    // canvas (RectLayout), else `rect`.
    Rect screenRect() const;
    // Whether a pointer at `screenPoint` falls on this element (inside its screen rect).
    virtual bool Raycast(Vector2 screenPoint) const;
    // Whether the element draws anything; an input-catching graphic draws nothing.
    virtual bool drawsMesh() const { return true; }

    // The box the mesh is built in: the RectTransform's rect when the object has one (under a
    // canvas as laid out, RectLayout::LocalRect, so a stretched element has its anchors' size; else
    // its sizeDelta around the pivot), else the size of `rect` around the origin.
    Rect localRect() const;
    // The mesh of the last rebuild.
    const MeshBuilder& mesh() const { return _mesh; }
    bool verticesDirty() const { return _verticesDirty; }
    // Marked, or laid out in another rect than the mesh's: the mesh no longer shows the element.
    bool meshOutdated() const { return _verticesDirty || localRect() != _builtRect; }
    void SetVerticesDirty() { _verticesDirty = true; }
    void Rebuild();

protected:
    // The element's own geometry (only called when it draws): one quad over `localRect()` in the
    // element's colour, texture coordinates 0 to 1.
    virtual void PopulateMesh(MeshBuilder& mesh) const;
    void LateUpdate() override;

    // A quad over `box` in the element's colour, uv0 spanning `uv`; corners from the lower left
    // clockwise (lower left, upper left, upper right, lower right).
    void AddQuad(MeshBuilder& mesh, const Rect& box, const Rect& uv) const;

private:
    MeshBuilder _mesh;
    Rect _builtRect;
    bool _verticesDirty = true;
};

// A graphic that draws nothing (its mesh is always empty) but catches pointer input: a transparent
// blocker over the screen or a hit area.
class EmptyRaycast : public Graphic {
public:
    bool drawsMesh() const override { return false; }
};

}  // namespace Engine
