/*
 * Fits the update scene's content area to the device screen and builds the content in it. Start
 * computes the fit from the usable area, writes it to the scaler and to the component's own
 * fields, then instantiates the layout at that size. InitExpansion is queued there and runs after
 * Start has returned, so it hands over a component whose size and content are settled.
 */
#include "launcher/ui/open_assets_controller.hpp"

#include <cmath>

#include "engine/game_object.hpp"
#include "engine/platform/screen.hpp"
#include "engine/ui/rect_transform.hpp"
#include "framework/core/device_info.hpp"
#include "framework/core/invocation.hpp"
#include "launcher/ui/download_expansion.hpp"

OpenAssetsController::Fit OpenAssetsController::FitFor(Engine::Vector2 usable, Engine::Vector2 screen,
                                                       Engine::Vector2 reference, float param1, float param2,
                                                       float aspectRatio) {
    Fit fit;
    fit.aspectRatio = aspectRatio;
    const float a = usable.x / usable.y;
    // On a match the scaler's factor stays absent, so Start leaves the scaler as the scene set it.
    if (std::abs(a - param1) < 0.0001f) {
        fit.size = reference;
    } else if (a > param1) {  // wide: the height is matched, the ratio bounded by param2
        // With the default params, a 1920x1080 reference and a fully usable 2400x1080 screen, 2.22
        // is cut to 2.0, giving a size of 2160x1080.
        fit.aspectRatio = std::min(param2, a);
        fit.match = 1.0f;
        fit.size.y = reference.y * usable.y / screen.y;
        fit.size.x = fit.aspectRatio * fit.size.y;
    } else {  // narrow: the width is matched at the reference ratio
        fit.aspectRatio = reference.x / reference.y;
        fit.match = 0.0f;
        fit.size.x = reference.x * usable.x / screen.x;
        fit.size.y = fit.size.x / fit.aspectRatio;
    }
    return fit;
}

void OpenAssetsController::Start() {
    Engine::CanvasScaler* scaler = canvasScaler.Get();
    if (scaler) {
        const Engine::Vector2 screen{static_cast<float>(Engine::Screen::width()),
                                     static_cast<float>(Engine::Screen::height())};
        Engine::Vector2 usable = Framework::DeviceInfo::maxPosition - Framework::DeviceInfo::minPosition;
        // The negated test also catches NaN, and keeps FitFor from dividing by a zero height.
        if (!(usable.x > 0 && usable.y > 0)) usable = screen;  // not recorded: a scene opened without the splash
        const Fit fit = FitFor(usable, screen, scaler->referenceResolution, param1, param2, aspectRatio);
        aspectRatio = fit.aspectRatio;
        if (fit.match) scaler->matchWidthOrHeight = *fit.match;
        size = fit.size;
    }
    anchor = {0.5f, 0.5f};
    Framework::Invocation::InvokeNextFrame(Engine::Action::Bind<&OpenAssetsController::InitExpansion>(this));
    if (Engine::Canvas* own = canvas.Get()) {
        own->renderMode = Engine::RenderMode::ScreenSpaceCamera;
        own->worldCamera = downloadCamera;
    }
    if (contentLayout && scaler) {
        Engine::GameObject* made = contentLayout->Instantiate(scaler->gameObject());
        auto* transform = made->GetComponent<Engine::RectTransform>();
        // A layout root without a rect gets one, since anchors and size are set on it below.
        if (!transform) transform = made->AddComponent<Engine::RectTransform>();
        transform->anchorMin = transform->anchorMax = transform->pivot = anchor;
        transform->sizeDelta = size;
        _content = made;
    }
}

void OpenAssetsController::InitExpansion() {
    if (DownloadExpansion* expansion = downloadExpansion.Get()) expansion->Init(this);
}
