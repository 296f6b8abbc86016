#pragma once

#include "engine/component.hpp"
#include "engine/ui/rect_transform.hpp"

namespace Framework {

class TransformExtensions {
public:
    // The component's object's rect transform, or null when it has none (or there is no component).
    static Engine::RectTransform* RectTransform(const Engine::Component* component) {
        return component ? component->GetComponent<Engine::RectTransform>() : nullptr;
    }
};

}  // namespace Framework
