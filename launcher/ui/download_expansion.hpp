#pragma once

#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/platform/math_types.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/canvas_scaler.hpp"
#include "engine/ui/graphic_raycaster.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"

class OpenAssetsController;

// The border images of the update scene: they sit against the content area on its four sides and
// are scaled to fill the margins of the screen.
class DownloadExpansion : public Engine::Component {
public:
    Engine::Handle<Engine::RectTransform> left;
    Engine::Handle<Engine::RectTransform> right;
    Engine::Handle<Engine::RectTransform> top;
    Engine::Handle<Engine::RectTransform> bottom;
    Engine::Handle<Engine::Image> leftImage;
    Engine::Handle<Engine::Image> rightImage;
    Engine::Handle<Engine::Image> topImage;
    Engine::Handle<Engine::Image> bottomImage;
    Engine::Handle<Engine::CanvasScaler> rootCanvasScaler;
    Engine::Handle<Engine::Canvas> canvas;
    Engine::Handle<Engine::GraphicRaycaster> graphicRaycaster;
    float defaultAspectRatio = 0;
    float vw = 0, vh = 0, hw = 0, hh = 0;
    Engine::Handle<OpenAssetsController> openAssets;

    // The camera viewport that keeps a picture of the reference's ratio centred vertically.
    static Engine::Rect ViewportFor(Engine::Vector2 reference, Engine::Vector2 screen);

    void Init(OpenAssetsController* controller);
    // Places the borders around a content area of ratio `ratio` and scales the images to the margins.
    void Layout(float ratio);
};
