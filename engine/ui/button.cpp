/*
 * Keeps a button's selection state and shows it by overriding the sprite of its image. State
 * changes go through DoStateTransition, which applies the interactable flag, while Click checks
 * the flag itself before calling the listeners.
 */
#include "engine/ui/button.hpp"

#include "engine/game_object.hpp"
#include "engine/ui/image.hpp"

namespace Engine {

void Button::SetInteractable(bool value) {
    if (_interactable == value) return;
    // Set before the transition, which reads it to choose the state.
    _interactable = value;
    DoStateTransition(value ? SelectionState::Normal : SelectionState::Disabled);
}

Image* Button::image() const {
    // A target graphic that is not an Image gives null; the button's own image is not used
    // instead.
    if (Graphic* target = targetGraphic.Get()) return dynamic_cast<Image*>(target);
    return GetComponent<Image>();
}

void Button::DoStateTransition(SelectionState state) {
    // The state is recorded for every transition kind, though only SpriteSwap changes the image.
    _state = _interactable ? state : SelectionState::Disabled;
    if (transition != Transition::SpriteSwap) return;
    if (Image* target = image())
        target->overrideSprite = _state == SelectionState::Normal ? nullptr : SpriteFor(_state);
}

std::shared_ptr<Sprite> Button::SpriteFor(SelectionState state) const {
    switch (state) {
        case SelectionState::Normal: {
            Image* target = image();
            return target ? target->sprite : nullptr;
        }
        case SelectionState::Highlighted:
            return spriteState.highlightedSprite;
        case SelectionState::Pressed:
            return spriteState.pressedSprite;
        case SelectionState::Selected:
            return spriteState.selectedSprite;
        case SelectionState::Disabled:
            return spriteState.disabledSprite;
    }
    return nullptr;
}

bool Button::Click() {
    if (!_interactable || !isActiveAndEnabled()) return false;
    onClick.Invoke();
    return true;
}

}  // namespace Engine
