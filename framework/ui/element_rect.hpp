#pragma once

#include "engine/component.hpp"
#include "engine/platform/math_types.hpp"

namespace Framework::UI {

// The rectangle the mesh effects measure an element by: the size and lower anchor of the
// RectTransform on the component's object, else the size of its graphic's rect with the anchor in
// its middle (where the graphic builds its mesh), else nothing.
struct ElementRect {
    float width = 0.0f;
    float height = 0.0f;
    Engine::Vector2 anchor{0.5f, 0.5f};

    static ElementRect Of(const Engine::Component& component);

    float left() const { return -width * anchor.x; }
    float right() const { return width * (1.0f - anchor.x); }
    float top() const { return height * (1.0f - anchor.y); }
    float bottom() const { return -height * anchor.y; }
    float centerX() const { return width * (0.5f - anchor.x); }
    float centerY() const { return height * (0.5f - anchor.y); }
};

}  // namespace Framework::UI
