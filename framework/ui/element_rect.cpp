#include "framework/ui/element_rect.hpp"

#include "engine/game_object.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_layout.hpp"
#include "engine/ui/rect_transform.hpp"

namespace Framework::UI {

ElementRect ElementRect::Of(const Engine::Component& component) {
    if (auto* transform = component.GetComponent<Engine::RectTransform>())
        return {Engine::RectLayout::RectOf(*transform)};
    if (auto* graphic = component.GetComponent<Engine::Graphic>()) return {graphic->localRect()};
    return {};
}

}  // namespace Framework::UI
