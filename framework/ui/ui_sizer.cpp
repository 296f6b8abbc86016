/*
 * Applies the manager's static window size to the element once on waking; without a RectTransform
 * nothing happens.
 */
#include "framework/ui/ui_sizer.hpp"

#include "engine/game_object.hpp"
#include "engine/ui/rect_layout.hpp"
#include "engine/ui/rect_transform.hpp"
#include "framework/ui/ui_manager.hpp"

void UISizer::Awake() {
    if (auto* rect = GetComponent<Engine::RectTransform>())
        Engine::RectLayout::SetSizeWithCurrentAnchors(*rect, Framework::UI::UIManager::size);
}
