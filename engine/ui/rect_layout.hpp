#pragma once

#include <optional>

#include "engine/platform/math_types.hpp"

namespace Engine {

class Canvas;
class RectTransform;

// Where UI elements lie on the screen, worked out from their RectTransforms. The root canvas (the
// top-most canvas above an element) covers the screen, or the viewport of its camera (clipped to the
// screen) when it draws in camera space through one, and measures it in canvas units (pixels divided by its
// scaleFactor). Every RectTransform below it is placed in its parent's rect by anchors, pivot,
// anchored position and size, and scaled about its pivot by its local scale; objects without a
// RectTransform take their parent's rect.
class RectLayout {
public:
    // The screen rectangle (pixels, origin at the lower left) of the element; nullopt when it is
    // under no canvas.
    static std::optional<Rect> ScreenRect(const RectTransform& transform);
    // The element's rectangle in its own space, as laid out: its pivot at the origin, its size from
    // the parent's rect and its anchors as well as its sizeDelta (a stretched element is as wide
    // as its anchors are apart, plus sizeDelta); nullopt when it is under no canvas.
    static std::optional<Rect> LocalRect(const RectTransform& transform);
    // The element's rectangle in its own space wherever it is: as laid out under a canvas, else
    // its sizeDelta around its pivot (no parent rect to stretch in).
    static Rect RectOf(const RectTransform& transform);
    // Gives the element the laid-out size `size`, keeping its anchors and pivot: sizeDelta takes
    // what the spread of the anchors in the parent's rect does not give.
    static void SetSizeWithCurrentAnchors(RectTransform& transform, Vector2 size);
    // The screen rectangle that a root canvas covers: the screen, or the part of its camera's
    // viewport that lies on the screen.
    static Rect CanvasScreenRect(const Canvas& canvas);
};

}  // namespace Engine
