/*
 * Builds the overlay of a press effect when the button wakes and plays the effect on each press.
 * Awake leaves a handle to the overlay in pressedImage; OnPointerDown fades that image while it
 * scales the button, as two sequences side by side. Without an overlay a press only scales.
 */
#include "launcher/ui/animated_button.hpp"

#include "engine/game_object.hpp"
#include "engine/ui/rect_layout.hpp"
#include "engine/ui/tween.hpp"

void AnimatedButton::Awake() {
    if (!container) container = GetComponent<Engine::RectTransform>();
    Engine::RectTransform* parent = container.Get();
    if (!parent) return;
    auto* pressed = Engine::GameObject::Create("pressed", parent->gameObject());
    pressed->SetSiblingIndex(siblingIndex);
    auto* transform = pressed->AddComponent<Engine::RectTransform>();
    // Both anchors in one point make sizeDelta the overlay's full size and count pos from the
    // container's centre.
    transform->anchorMin = transform->anchorMax = transform->pivot = Engine::Vector2{0.5f, 0.5f};
    transform->anchoredPosition = pos;
    // The container's size as laid out: a stretched container's sizeDelta is not its size.
    transform->sizeDelta = size == Engine::Vector2{} ? Engine::RectLayout::RectOf(*parent).size() : size;
    auto* image = pressed->AddComponent<Engine::Image>();
    image->sprite = pressedSprite;
    image->color = Engine::Color{1.0f, 1.0f, 1.0f, 0.0f};
    // The overlay can lie over the button, so it must not take the button's presses.
    image->raycastTarget = false;
    pressedImage = image;
}

void AnimatedButton::OnPointerDown() {
    Button::OnPointerDown();
    if (!interactable()) return;
    Engine::Image* image = pressedImage.Get();
    // A press during a running effect starts it afresh; otherwise two sequences would drive the
    // same scale and colour.
    Engine::Tween::Kill(this);
    if (image) Engine::Tween::Kill(image);
    if (auto* transform = GetComponent<Engine::RectTransform>()) {
        Engine::Tween::CreateSequence(this)
            .Append(Engine::Tween::Scale(*transform, kPressedScale, kStepSeconds).SetEase(Engine::Ease::Linear))
            .Append(Engine::Tween::Scale(*transform, 1.0f, kStepSeconds).SetEase(Engine::Ease::Linear));
    }
    if (image) {
        // Lasts as long as the scaling, 2 x 1/6 = 1/3 second.
        Engine::Tween::CreateSequence(image)
            .Append(Engine::Tween::Fade(*image, 1.0f, kStepSeconds).SetEase(Engine::Ease::Linear))
            .Append(Engine::Tween::Fade(*image, 0.0f, kStepSeconds).SetEase(Engine::Ease::Linear));
    }
}
