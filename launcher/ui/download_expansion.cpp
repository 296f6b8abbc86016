/*
 * Fits the camera viewport and four border images around a content area. Init stores the
 * controller, measures the top and left images and then calls Layout, which relies on those sizes
 * and on the controller's content height. Layout can run again with another ratio, since it sets
 * positions and scales outright instead of adding to them.
 */
#include "launcher/ui/download_expansion.hpp"

#include <algorithm>
#include <cmath>

#include "engine/game_object.hpp"
#include "engine/platform/screen.hpp"
#include "engine/ui/rect_layout.hpp"
#include "launcher/ui/open_assets_controller.hpp"

namespace {

// A missing image counts as size zero; the division by it in Layout then gives no finite scale.
Engine::Vector2 NaturalSize(const Engine::Image* image) {
    if (!image) return {};
    if (auto* transform = image->GetComponent<Engine::RectTransform>())
        return Engine::RectLayout::RectOf(*transform).size();
    return {image->rect.width, image->rect.height};
}

void ScaleImage(const Engine::Handle<Engine::Image>& image, float scale) {
    if (!std::isfinite(scale)) return;  // an image of no natural size
    if (Engine::Image* i = image.Get())
        if (auto* transform = i->GetComponent<Engine::RectTransform>()) transform->localScale = {scale, scale, 1.0f};
}

}  // namespace

Engine::Rect DownloadExpansion::ViewportFor(Engine::Vector2 reference, Engine::Vector2 screen) {
    // A 16:9 reference on a 4:3 screen gives d = 1.778 - 1.333 = 0.444, so y = 0.125 and height =
    // 0.75. The offset is half of what the height loses, which keeps the middle at 0.5. Equal
    // ratios give the full viewport.
    const float d = reference.x / reference.y - screen.x / screen.y;
    return {0.0f, d * 0.28125f, 1.0f, 1.0f - d * 0.5625f};
}

void DownloadExpansion::Init(OpenAssetsController* controller) {
    openAssets = controller;
    canvas = GetComponent<Engine::Canvas>();
    graphicRaycaster = GetComponent<Engine::GraphicRaycaster>();
    if (!controller) return;
    Engine::CanvasScaler* scaler = controller->canvasScaler.Get();
    if (scaler) {
        if (Engine::Camera* camera = controller->downloadCamera.Get())
            camera->rect = ViewportFor(scaler->referenceResolution, {static_cast<float>(Engine::Screen::width()),
                                                                     static_cast<float>(Engine::Screen::height())});
        if (Engine::CanvasScaler* root = rootCanvasScaler.Get()) root->matchWidthOrHeight = scaler->matchWidthOrHeight;
    }
    // The top image's size also stands for the bottom one, and the left image's for the right one.
    const Engine::Vector2 topSize = NaturalSize(topImage.Get());
    const Engine::Vector2 leftSize = NaturalSize(leftImage.Get());
    vw = topSize.x;
    vh = topSize.y;
    hw = leftSize.x;
    hh = leftSize.y;
    defaultAspectRatio = controller->aspectRatio;
    Layout(defaultAspectRatio);
}

void DownloadExpansion::Layout(float ratio) {
    const OpenAssetsController* controller = openAssets.Get();
    if (!controller) return;
    const float contentHeight = controller->size.y;
    // Height 1080 and ratio 1.5 give 810, half the content width; rounding up keeps the side
    // borders from cutting into the content.
    const float hw2 = std::ceil(contentHeight * ratio * 0.5f);
    const float hh2 = contentHeight * 0.5f;
    if (auto* t = left.Get()) t->anchoredPosition = {-hw2, 0.0f};
    if (auto* t = right.Get()) t->anchoredPosition = {hw2, 0.0f};
    if (auto* t = top.Get()) t->anchoredPosition = {0.0f, hh2};
    if (auto* t = bottom.Get()) t->anchoredPosition = {0.0f, -hh2};
    // The scaler's area in canvas units.
    const Engine::CanvasScaler* root = rootCanvasScaler.Get();
    const Engine::Canvas* area = root ? root->GetComponent<Engine::Canvas>() : nullptr;
    if (!area) return;
    const Engine::Rect pixels = Engine::RectLayout::CanvasScreenRect(*area);
    const float factor = area->scaleFactor > 0 ? area->scaleFactor : 1.0f;
    const float W = pixels.width / factor, H = pixels.height / factor;
    // The larger quotient covers both directions. With W = 2000, hw2 = 810 and hw = 100 the side
    // margin needs 190 / 100 = 1.9; if H / hh is 1, the side images get 1.9.
    const float vertical = std::max(W / vw, (H * 0.5f - hh2) / vh);
    const float horizontal = std::max((W * 0.5f - hw2) / hw, H / hh);
    ScaleImage(topImage, vertical);
    ScaleImage(bottomImage, vertical);
    ScaleImage(leftImage, horizontal);
    ScaleImage(rightImage, horizontal);
}
