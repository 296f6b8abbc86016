#pragma once

#include "engine/component.hpp"
#include "engine/platform/math_types.hpp"
#include "engine/ui/color.hpp"

namespace Engine {

class Canvas;

// A visible UI element: its colour, its screen rectangle (pixels, origin at the lower left) and
// whether pointer input stops at it.
class Graphic : public Component {
public:
    Color color = Color::white();
    bool raycastTarget = true;
    Rect rect;

    // The nearest canvas at or above this element, or null.
    Canvas* canvas() const;
    // Whether a pointer at `screenPoint` falls on this element.
    virtual bool Raycast(Vector2 screenPoint) const;
    // Whether the element draws anything; an input-catching graphic draws nothing.
    virtual bool drawsMesh() const { return true; }
};

// A graphic that draws nothing (its mesh is always empty) but catches pointer input: a transparent
// blocker over the screen or a hit area.
class EmptyRaycast : public Graphic {
public:
    bool drawsMesh() const override { return false; }
};

}  // namespace Engine
