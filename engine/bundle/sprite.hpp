#pragma once

#include <memory>

#include "engine/bundle/asset_type.hpp"
#include "engine/bundle/texture2d.hpp"
#include "engine/object.hpp"
#include "engine/platform/math_types.hpp"

namespace Engine {

// A rectangle of a texture (pixels, origin at the lower left) with its pivot (0..1 of the rect).
class Sprite final : public Object {
public:
    static constexpr AssetType kType = AssetType::Sprite;

    // Null when the rect is empty or leaves the texture.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, Rect rect,
                                          Vector2 pivot = {0.5f, 0.5f});

    const std::shared_ptr<Texture2D>& texture() const { return _texture; }
    const Rect& rect() const { return _rect; }
    Vector2 pivot() const { return _pivot; }

    Sprite(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot)
        : _texture(std::move(texture)), _rect(rect), _pivot(pivot) {}

private:
    std::shared_ptr<Texture2D> _texture;
    Rect _rect;
    Vector2 _pivot;
};

}  // namespace Engine
