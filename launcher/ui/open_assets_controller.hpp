#pragma once

#include <memory>
#include <optional>

#include "engine/bundle/object_template.hpp"
#include "engine/component.hpp"
#include "engine/object.hpp"
#include "engine/platform/math_types.hpp"
#include "engine/ui/camera.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/canvas_scaler.hpp"

class DownloadExpansion;

// The update scene's layout: keeps a content area of a bounded aspect ratio centred on any screen.
// When it starts it fits the canvas scaler to the usable area recorded at start-up, has the border
// images laid out on the next frame, draws the canvas through `downloadCamera` and puts the content
// layout under the scaler's object with the content size.
class OpenAssetsController : public Engine::Component {
public:
    // What the fit gives for a usable area, a screen and a reference resolution.
    struct Fit {
        float aspectRatio = 0;
        std::optional<float> match;  // the scaler's width-or-height factor; unchanged when absent
        Engine::Vector2 size;        // the content size
    };
    static Fit FitFor(Engine::Vector2 usable, Engine::Vector2 screen, Engine::Vector2 reference, float param1,
                      float param2, float aspectRatio);

    std::optional<Engine::ObjectTemplate> contentLayout;
    Engine::Handle<Engine::Canvas> canvas;
    Engine::Handle<Engine::CanvasScaler> canvasScaler;
    Engine::Handle<Engine::Camera> downloadCamera;
    Engine::Handle<DownloadExpansion> downloadExpansion;
    float param1 = 1.78f;
    float param2 = 2.0f;
    Engine::Vector2 anchor{0.5f, 0.5f};
    float aspectRatio = 0;
    Engine::Vector2 size{};

    // The instance of the content layout, once made.
    Engine::GameObject* content() const { return _content.Get(); }

protected:
    void Start() override;

private:
    void InitExpansion();
    Engine::Handle<Engine::GameObject> _content;
};
