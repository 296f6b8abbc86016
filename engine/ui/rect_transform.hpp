#pragma once

#include "engine/component.hpp"
#include "engine/platform/math_types.hpp"

namespace Engine {

// The layout box of a UI element relative to its parent: anchors, pivot, position and size, in the
// parent's pixels. Objects without one are plain scene objects.
class RectTransform : public Component {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition;
    Vector2 sizeDelta{100.0f, 100.0f};
    Vector3 localScale{1.0f, 1.0f, 1.0f};

    // The authored box in its own space, the pivot at the origin: sizeDelta alone, which is the
    // element's size only when its anchors meet. RectLayout::RectOf gives the laid-out box.
    Rect rect() const { return Rect{-pivot.x * sizeDelta.x, -pivot.y * sizeDelta.y, sizeDelta.x, sizeDelta.y}; }
};

}  // namespace Engine
