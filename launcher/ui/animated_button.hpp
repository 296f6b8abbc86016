#pragma once

#include <cstdint>
#include <memory>

#include "engine/bundle/sprite.hpp"
#include "engine/object.hpp"
#include "engine/platform/math_types.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"

// A button with a press effect: when it wakes it puts a child image "pressed" (showing
// `pressedSprite`, transparent, not catching input) into `container` at `siblingIndex`, anchored at
// `pos` with the size `size` (the container's size when zero); a press shrinks the button to 0.92
// and back and fades the pressed image in and out, each step 1/6 second.
class AnimatedButton : public Engine::Button {
public:
    static constexpr float kPressedScale = 0.92f;
    static constexpr float kStepSeconds = 1.0f / 6.0f;

    Engine::Handle<Engine::RectTransform> container;
    std::shared_ptr<Engine::Sprite> pressedSprite;
    Engine::Vector2 size{};
    std::int32_t siblingIndex = 0;
    Engine::Vector2 pos{};
    Engine::Handle<Engine::Image> pressedImage;

    void OnPointerDown() override;

protected:
    void Awake() override;
};
