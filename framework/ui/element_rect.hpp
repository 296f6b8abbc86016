#pragma once

#include "engine/component.hpp"
#include "engine/platform/math_types.hpp"

namespace Framework::UI {

// The rectangle the mesh effects measure an element by, in its own space (the pivot at the origin):
// its RectTransform's rect as laid out (a stretched element is as large as its anchors make it),
// else the rect its graphic builds its mesh in, else nothing.
struct ElementRect {
    Engine::Rect rect;

    static ElementRect Of(const Engine::Component& component);

    float width() const { return rect.width; }
    float height() const { return rect.height; }
    float left() const { return rect.xMin(); }
    float right() const { return rect.xMax(); }
    float top() const { return rect.yMax(); }
    float bottom() const { return rect.yMin(); }
    float centerX() const { return rect.center().x; }
    float centerY() const { return rect.center().y; }
};

}  // namespace Framework::UI
