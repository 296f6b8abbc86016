/*
 * Makes a sprite only when its rect has a positive size and lies within the texture, whose far
 * edges it may touch.
 */
#include "engine/bundle/sprite.hpp"

namespace Engine {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot) {
    // The negated comparisons also reject NaN, which a plain width <= 0 would let through.
    if (!texture || !(rect.width > 0) || !(rect.height > 0) || !(rect.x >= 0) || !(rect.y >= 0) ||
        rect.xMax() > static_cast<float>(texture->width()) ||
        rect.yMax() > static_cast<float>(texture->height()))
        return nullptr;
    return std::make_shared<Sprite>(std::move(texture), rect, pivot);
}

}  // namespace Engine
