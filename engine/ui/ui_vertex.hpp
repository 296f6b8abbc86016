#pragma once

#include "engine/platform/math_types.hpp"
#include "engine/ui/color.hpp"

namespace Engine {

struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    friend constexpr bool operator==(const Vector4&, const Vector4&) = default;
};

// One vertex of a UI element's mesh, in the element's own space (see Graphic::localRect).
struct UIVertex {
    Vector3 position;
    Vector3 normal{0.0f, 0.0f, -1.0f};
    Vector4 tangent{1.0f, 0.0f, 0.0f, -1.0f};
    Color32 color;
    Vector4 uv0;
    Vector4 uv1;
    Vector4 uv2;
    Vector4 uv3;

    friend constexpr bool operator==(const UIVertex&, const UIVertex&) = default;
};

}  // namespace Engine
