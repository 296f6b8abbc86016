#include "engine/ui/image.hpp"

namespace Engine {

namespace {

void ResizeKeepingCentre(Rect& rect, float width, float height) {
    const Vector2 centre = rect.center();
    rect = {centre.x - width / 2, centre.y - height / 2, width, height};
}

template <class T>
std::shared_ptr<T> Alive(const std::shared_ptr<T>& object) {
    return object && !object->IsDestroyed() ? object : nullptr;
}

}  // namespace

std::shared_ptr<Sprite> Image::activeSprite() const {
    return Alive(overrideSprite ? overrideSprite : sprite);
}

void Image::SetNativeSize() {
    if (auto shown = activeSprite()) ResizeKeepingCentre(rect, shown->rect().width, shown->rect().height);
}

std::shared_ptr<Texture2D> RawImage::mainTexture() const {
    return Alive(texture);
}

void RawImage::SetNativeSize() {
    if (auto shown = mainTexture())
        ResizeKeepingCentre(rect, static_cast<float>(shown->width()) * uvRect.width,
                            static_cast<float>(shown->height()) * uvRect.height);
}

}  // namespace Engine
