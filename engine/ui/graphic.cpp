#include "engine/ui/graphic.hpp"

#include "engine/game_object.hpp"
#include "engine/ui/canvas.hpp"

namespace Engine {

Canvas* Graphic::canvas() const {
    return gameObject() ? gameObject()->GetComponentInParent<Canvas>() : nullptr;
}

bool Graphic::Raycast(Vector2 screenPoint) const { return rect.Contains(screenPoint); }

}  // namespace Engine
