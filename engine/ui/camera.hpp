#pragma once

#include "engine/component.hpp"
#include "engine/platform/math_types.hpp"
#include "engine/ui/color.hpp"

namespace Engine {

// A camera's state; canvases in camera space draw through one.
class Camera : public Component {
public:
    enum class ClearFlags { Skybox, SolidColor, Depth, Nothing };

    bool orthographic = true;
    float orthographicSize = 5.0f;
    float fieldOfView = 60.0f;
    float depth = 0.0f;
    Color backgroundColor = Color::black();
    ClearFlags clearFlags = ClearFlags::Skybox;
    int cullingMask = -1;  // every layer
    bool useOcclusionCulling = true;
    bool allowHDR = true;
    bool allowMSAA = true;
    float nearClipPlane = 0.3f;
    // The viewport: the part of the screen the camera draws to, in 0..1 of its width and height.
    Rect rect{0.0f, 0.0f, 1.0f, 1.0f};
};

}  // namespace Engine
