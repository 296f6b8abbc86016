#pragma once

#include <cstdint>

#include "engine/platform/math_types.hpp"

namespace Engine {
class CanvasScaler;
class Camera;
}  // namespace Engine

namespace Framework::UI {

// How the UI's reference resolution maps onto the usable screen area.
enum class FitMode : std::int32_t { Fill = 0, VerticalFree = 1, HorizontalConstraint = 2, MinMaxAspectRatio = 3 };

struct ScreenFitResult {
    float aspectRatio = 0.0f;
    Engine::Vector2 size;  // the size every window and dialog gets
};

// Runs one fit mode on the root canvas scaler (reference resolution, match mode and value) and a
// perspective camera's field of view; `rootCanvasSize` is the root canvas rectangle's current size
// (HorizontalConstraint), `previous` the aspect ratio kept when MinMaxAspectRatio meets param1 exactly.
// `standardAspectRatio` is the authored reference's width / height, taken once before the first
// fit: a mode run again after Fill changed the reference still compares with the authored ratio.
//
// Reads the usable area from DeviceInfo (screenWidth/screenHeight for every mode, minPosition and
// maxPosition for MinMaxAspectRatio) and the platform screen size from Engine::Screen::width/height
// (MinMaxAspectRatio only). Every mode sets the scaler's match mode to MatchWidthOrHeight; the
// match value and reference resolution change as the mode says, the camera's field of view only
// when it is perspective (an orthographic or missing camera is left alone).
//
// A usable area, reference resolution, standard ratio or screen that is not positive gives no
// sizes to divide by: the scaler and camera are left alone, a warning is logged and the answer is
// {previous, reference resolution}.
ScreenFitResult ApplyScreenFit(FitMode mode, Engine::CanvasScaler& scaler, Engine::Camera* camera,
                               Engine::Vector2 rootCanvasSize, float param1, float param2, float previous,
                               float standardAspectRatio);

}  // namespace Framework::UI
