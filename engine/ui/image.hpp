#pragma once

#include <memory>

#include "engine/bundle/sprite.hpp"
#include "engine/bundle/texture2d.hpp"
#include "engine/ui/graphic.hpp"

namespace Engine {

// A UI element that shows a sprite. Its pivot sits at the centre of its rect.
class Image : public Graphic {
public:
    std::shared_ptr<Sprite> sprite;
    // Shown instead of `sprite` while set (a button's state picture).
    std::shared_ptr<Sprite> overrideSprite;
    bool preserveAspect = false;

    // The sprite on screen: the override, else `sprite`; null when that one has been destroyed.
    std::shared_ptr<Sprite> activeSprite() const;
    // Gives the rect the pixel size of the active sprite, keeping its centre. Nothing without one.
    void SetNativeSize();

protected:
    // One quad over the local rect; uv0 is the active sprite's part of its texture (0 to 1 without).
    void PopulateMesh(MeshBuilder& mesh) const override;
};

// A UI element that shows a whole texture (or the part `uvRect` selects, in 0..1 of its size).
class RawImage : public Graphic {
public:
    std::shared_ptr<Texture2D> texture;
    Rect uvRect{0.0f, 0.0f, 1.0f, 1.0f};

    // The texture on screen; null when it has been destroyed.
    std::shared_ptr<Texture2D> mainTexture() const;
    // Gives the rect the pixel size of the selected part of the texture, keeping its centre.
    void SetNativeSize();

protected:
    // One quad over the local rect; uv0 spans `uvRect`.
    void PopulateMesh(MeshBuilder& mesh) const override;
};

}  // namespace Engine
