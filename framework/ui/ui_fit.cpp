#include "framework/ui/ui_fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/game_object.hpp"
#include "engine/ui/rect_layout.hpp"
#include "engine/ui/rect_transform.hpp"

Engine::RectTransform* UIFit::ResolveTarget() {
    if (!target && !targetPath.empty())
        if (auto* found = gameObject()->root()->Find(targetPath)) target = found->GetComponent<Engine::RectTransform>();
    return target.Get();
}

void UIFit::Apply() {
    auto* own = GetComponent<Engine::RectTransform>();
    auto* to = ResolveTarget();
    if (!own || !to) return;
    // Both as laid out: a stretched element's size is not its sizeDelta.
    const Engine::Vector2 size = Engine::RectLayout::RectOf(*own).size();
    const Engine::Vector2 targetSize = Engine::RectLayout::RectOf(*to).size();
    constexpr float tiniest = std::numeric_limits<float>::denorm_min();
    if (std::abs(size.x - targetSize.x) <= tiniest && std::abs(size.y - targetSize.y) <= tiniest) return;
    // An element without area has no proportion to keep: dividing by its sides gives infinities.
    if (!(size.x > 0.0f && size.y > 0.0f)) return;
    const float kx = targetSize.x / size.x;
    const float ky = targetSize.y / size.y;
    const float k = fit == Fit::Fit ? std::min(kx, ky) : std::max(kx, ky);
    Engine::RectLayout::SetSizeWithCurrentAnchors(*own, {size.x * k, size.y * k});
}
