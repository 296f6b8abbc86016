#pragma once

#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/ui/camera.hpp"

namespace Engine {

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

// The root of a UI element tree: how it is drawn and in which order among canvases (a higher
// sortingOrder is drawn later, on top, and receives pointer input first).
class Canvas : public Component {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    bool overrideSorting = false;
    float scaleFactor = 1.0f;
    float planeDistance = 100.0f;
    Handle<Camera> worldCamera;
};

}  // namespace Engine
