/*
 * Lays one textured quad over the local rect for each kind of picture element, and sizes that rect
 * to the picture on request. Both elements look their picture up through a helper that treats a
 * destroyed asset like an absent one, so the mesh and size code needs only a null test.
 */
#include "engine/ui/image.hpp"

namespace Engine {

namespace {

// A 100 x 100 rect at (0, 0) resized to 40 x 20 becomes (30, 40, 40, 20).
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
    // The choice comes before the liveness test, so a destroyed override does not fall back to
    // `sprite`.
    return Alive(overrideSprite ? overrideSprite : sprite);
}

void Image::SetNativeSize() {
    if (auto shown = activeSprite()) ResizeKeepingCentre(rect, shown->rect().width, shown->rect().height);
}

void Image::PopulateMesh(MeshBuilder& mesh) const {
    Rect uv{0, 0, 1, 1};
    // The size tests keep the divisions below from dividing by zero.
    if (auto shown = activeSprite(); shown && shown->texture() && shown->texture()->width() > 0 &&
                                     shown->texture()->height() > 0) {
        const auto width = static_cast<float>(shown->texture()->width());
        const auto height = static_cast<float>(shown->texture()->height());
        const Rect& part = shown->rect();
        // A 32 x 64 sprite at (64, 0) of a 128 x 128 texture gives (0.5, 0, 0.25, 0.5).
        uv = {part.x / width, part.y / height, part.width / width, part.height / height};
    }
    AddQuad(mesh, localRect(), uv);
}

std::shared_ptr<Texture2D> RawImage::mainTexture() const {
    return Alive(texture);
}

void RawImage::SetNativeSize() {
    if (auto shown = mainTexture())
        ResizeKeepingCentre(rect, static_cast<float>(shown->width()) * uvRect.width,
                            static_cast<float>(shown->height()) * uvRect.height);
}

void RawImage::PopulateMesh(MeshBuilder& mesh) const { AddQuad(mesh, localRect(), uvRect); }

}  // namespace Engine
