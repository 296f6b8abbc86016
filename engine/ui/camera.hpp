#pragma once

#include "engine/component.hpp"
#include "engine/ui/color.hpp"

namespace Engine {

// A camera's state; canvases in camera space draw through one.
class Camera : public Component {
public:
    bool orthographic = true;
    float orthographicSize = 5.0f;
    float fieldOfView = 60.0f;
    float depth = 0.0f;
    Color backgroundColor = Color::black();
};

}  // namespace Engine
