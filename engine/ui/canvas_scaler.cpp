/*
 * Works out a canvas's scale factor from the area it covers and the screen's dpi, and stores it on
 * the canvas. Apply measures and writes; ScaleFor only calculates, falling back to 1 when its
 * sizes or dpi values are unusable.
 */
#include "engine/ui/canvas_scaler.hpp"

#include <algorithm>
#include <cmath>

#include "engine/game_object.hpp"
#include "engine/platform/screen.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/rect_layout.hpp"

namespace Engine {

float CanvasScaler::ScaleFor(Vector2 screenSize, float dpi) const {
    switch (uiScaleMode) {
        case ScaleMode::ConstantPixelSize:
            return scaleFactor;
        case ScaleMode::ConstantPhysicalSize:
            return dpi > 0.0f && physicalDpi > 0.0f ? dpi / physicalDpi : 1.0f;
        case ScaleMode::ScaleWithScreenSize:
            break;
    }
    // Written as a negated test so that NaN also ends here; zero sizes would break the divisions
    // or logarithms below.
    if (!(referenceResolution.x > 0.0f && referenceResolution.y > 0.0f && screenSize.x > 0.0f &&
          screenSize.y > 0.0f))
        return 1.0f;
    const float byWidth = screenSize.x / referenceResolution.x;
    const float byHeight = screenSize.y / referenceResolution.y;
    switch (screenMatchMode) {
        case ScreenMatchMode::Expand:
            return std::min(byWidth, byHeight);
        case ScreenMatchMode::Shrink:
            return std::max(byWidth, byHeight);
        case ScreenMatchMode::MatchWidthOrHeight:
            break;
    }
    const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // Blending logarithms makes opposite ratios cancel out: with byWidth 2, byHeight 0.5 and match
    // 0.5 the logarithms 1 and -1 average to 0, giving scale 1, where a plain average would give
    // 1.25.
    const float blended = std::log2(byWidth) + (std::log2(byHeight) - std::log2(byWidth)) * match;
    return std::exp2(blended);
}

void CanvasScaler::Apply() {
    // A canvas drawn through a camera measures the camera's viewport, any other the screen.
    if (auto* canvas = GetComponent<Canvas>()) {
        const Rect area = RectLayout::CanvasScreenRect(*canvas);
        canvas->scaleFactor = ScaleFor({area.width, area.height}, Screen::dpi());
    }
}

}  // namespace Engine
