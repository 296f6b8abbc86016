#pragma once

#include "engine/component.hpp"
#include "engine/platform/math_types.hpp"

namespace Engine {

class Canvas;

// Sets the scale factor of the canvas on its object from the screen size: a constant factor, or
// the scale that maps the reference resolution onto the screen by matching its width, its height
// or a blend of both (on a logarithmic scale), or by expanding or shrinking it to fit.
class CanvasScaler : public Component {
public:
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
    enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1.0f;  // ConstantPixelSize
    Vector2 referenceResolution{800.0f, 600.0f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.0f;  // 0 matches the width, 1 the height
    float referencePixelsPerUnit = 100.0f;
    float physicalDpi = 96.0f;  // ConstantPhysicalSize: the dpi the UI was authored for

    // The factor for a screen of the given size and dpi.
    float ScaleFor(Vector2 screenSize, float dpi) const;
    // Applies the factor for the current screen to the canvas on this object.
    void Apply();

protected:
    void OnEnable() override { Apply(); }
    void Update() override { Apply(); }
};

}  // namespace Engine
