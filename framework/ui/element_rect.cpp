/*
 * Measures an element from its RectTransform, else from its Graphic; with neither, the size is
 * zero and so is every edge and centre.
 */
#include "framework/ui/element_rect.hpp"

#include "engine/game_object.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/rect_transform.hpp"

namespace Framework::UI {

ElementRect ElementRect::Of(const Engine::Component& component) {
    // A width of 100 with anchorMin.x 0.25 gives left() -25 and right() 75.
    if (auto* transform = component.GetComponent<Engine::RectTransform>())
        return {transform->sizeDelta.x, transform->sizeDelta.y, transform->anchorMin};
    if (auto* graphic = component.GetComponent<Engine::Graphic>())
        return {graphic->rect.width, graphic->rect.height, {0.5f, 0.5f}};
    return {};
}

}  // namespace Framework::UI
