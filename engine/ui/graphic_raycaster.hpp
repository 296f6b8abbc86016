#pragma once

#include <vector>

#include "engine/component.hpp"
#include "engine/platform/math_types.hpp"

namespace Engine {

class Canvas;
class Graphic;

// Finds the graphics of its canvas under a pointer. Only enabled raycasters on enabled canvases
// take part; of their graphics only active, enabled raycast targets.
class GraphicRaycaster : public Component {
public:
    // The canvas on the same object, or null.
    Canvas* canvas() const;
    // Graphics of this canvas under `screenPoint`, the top-most (drawn last) first.
    std::vector<Graphic*> Raycast(Vector2 screenPoint) const;
    // Graphics of every loaded scene under `screenPoint`, the one that receives the input first:
    // canvases with a higher sortingOrder before lower ones, then drawing order within a canvas.
    static std::vector<Graphic*> RaycastAll(Vector2 screenPoint);
};

}  // namespace Engine
