/*
 * Multiplies the element's existing local scale on waking by one factor, so unfrozen axes keep
 * their proportions and the reference area covers the screen.
 */
#include "framework/ui/ui_scaler.hpp"

#include <algorithm>

#include "engine/game_object.hpp"
#include "engine/ui/rect_transform.hpp"
#include "framework/core/device_info.hpp"
#include "framework/ui/ui_manager.hpp"

namespace Framework::UI {

void UIScaler::Awake() {
    auto* rect = GetComponent<Engine::RectTransform>();
    const auto reference = UIManager::referenceResolution();
    // No manager (or a degenerate reference) gives nothing to scale by.
    if (!rect || reference.x <= 0.0f || reference.y <= 0.0f) return;
    // A 2400 x 1080 screen over a 1920 x 1080 reference gives max(1.25, 1) = 1.25.
    const float k = std::max(DeviceInfo::screenWidth() / reference.x, DeviceInfo::screenHeight() / reference.y);
    if (!freezeX) rect->localScale.x *= k;
    if (!freezeY) rect->localScale.y *= k;
    if (!freezeZ) rect->localScale.z *= k;
}

}  // namespace Framework::UI
