#include "engine/ui/rect_layout.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/game_object.hpp"
#include "engine/platform/screen.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/rect_transform.hpp"

namespace Engine {
namespace {

// Maps a level's local coordinates to the screen: screen = origin + local * scale.
struct Frame {
    Vector2 origin;
    Vector2 scale{1.0f, 1.0f};
    Vector2 ToScreen(Vector2 local) const { return {origin.x + local.x * scale.x, origin.y + local.y * scale.y}; }
};

}  // namespace

Rect RectLayout::CanvasScreenRect(const Canvas& canvas) {
    const float width = static_cast<float>(Screen::width());
    const float height = static_cast<float>(Screen::height());
    if (canvas.renderMode == RenderMode::ScreenSpaceCamera)
        if (const Camera* camera = canvas.worldCamera.Get()) {
            // A viewport reaching past the screen's edges draws only on the screen, as engines clip
            // it: a canvas measuring the whole of it would put its edges off the screen.
            const Rect& v = camera->rect;
            const float x0 = std::clamp(v.x, 0.0f, 1.0f), x1 = std::clamp(v.x + v.width, 0.0f, 1.0f);
            const float y0 = std::clamp(v.y, 0.0f, 1.0f), y1 = std::clamp(v.y + v.height, 0.0f, 1.0f);
            return {x0 * width, y0 * height, std::max(x1 - x0, 0.0f) * width,
                    std::max(y1 - y0, 0.0f) * height};
        }
    return {0.0f, 0.0f, width, height};
}

namespace {

// The element's own space as laid out: how it maps to the screen, and its rect in it.
struct Placement {
    Frame frame;
    Rect local;
};

std::optional<Placement> Place(const RectTransform& transform) {
    // The chain from the root canvas's object down to the element.
    std::vector<const GameObject*> chain;
    const Canvas* root = nullptr;
    std::size_t rootIndex = 0;
    for (const GameObject* g = transform.gameObject(); g; g = g->parent()) {
        chain.push_back(g);
        if (const Canvas* canvas = g->GetComponent<Canvas>()) {
            root = canvas;
            rootIndex = chain.size() - 1;
        }
    }
    if (!root) return std::nullopt;
    const Rect screen = RectLayout::CanvasScreenRect(*root);
    const float factor = root->scaleFactor > 0 ? root->scaleFactor : 1.0f;
    Frame frame{{screen.x, screen.y}, {factor, factor}};
    Rect local{0.0f, 0.0f, screen.width / factor, screen.height / factor};
    // The root canvas's own transform is the canvas; placing starts below it.
    for (std::size_t i = rootIndex; i-- > 0;) {
        const RectTransform* t = chain[i]->GetComponent<RectTransform>();
        if (!t) continue;
        const float ax0 = local.x + t->anchorMin.x * local.width, ax1 = local.x + t->anchorMax.x * local.width;
        const float ay0 = local.y + t->anchorMin.y * local.height, ay1 = local.y + t->anchorMax.y * local.height;
        const float width = ax1 - ax0 + t->sizeDelta.x, height = ay1 - ay0 + t->sizeDelta.y;
        const Vector2 pivot{ax0 + (ax1 - ax0) * t->pivot.x + t->anchoredPosition.x,
                            ay0 + (ay1 - ay0) * t->pivot.y + t->anchoredPosition.y};
        frame = Frame{frame.ToScreen(pivot), {frame.scale.x * t->localScale.x, frame.scale.y * t->localScale.y}};
        local = {-t->pivot.x * width, -t->pivot.y * height, width, height};
    }
    return Placement{frame, local};
}

}  // namespace

std::optional<Rect> RectLayout::LocalRect(const RectTransform& transform) {
    const auto placement = Place(transform);
    if (!placement) return std::nullopt;
    return placement->local;
}

Rect RectLayout::RectOf(const RectTransform& transform) {
    if (auto laidOut = LocalRect(transform)) return *laidOut;
    return transform.rect();
}

void RectLayout::SetSizeWithCurrentAnchors(RectTransform& transform, Vector2 size) {
    // The laid-out size is the anchors' spread plus sizeDelta.
    const Rect now = RectOf(transform);
    const Vector2 spread{now.width - transform.sizeDelta.x, now.height - transform.sizeDelta.y};
    transform.sizeDelta = {size.x - spread.x, size.y - spread.y};
}

std::optional<Rect> RectLayout::ScreenRect(const RectTransform& transform) {
    const auto placement = Place(transform);
    if (!placement) return std::nullopt;
    const auto& [frame, local] = *placement;
    const Vector2 a = frame.ToScreen({local.x, local.y});
    const Vector2 b = frame.ToScreen({local.x + local.width, local.y + local.height});
    return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

}  // namespace Engine
