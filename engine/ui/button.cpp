/*
 * Calls a button's click listeners and swaps its image's sprite as its state changes. State
 * changes pass through one transition method, which forces the disabled state while the button is
 * not interactable and touches the image only in sprite swap mode. A click moves no state itself;
 * it checks that the button can be used and then calls the listeners.
 */
#include "engine/ui/button.hpp"

#include <algorithm>

#include "engine/game_object.hpp"
#include "engine/ui/image.hpp"

namespace Engine {

void ButtonClickedEvent::RemoveListener(const Action& listener) {
    auto it = std::find(_listeners.begin(), _listeners.end(), listener);
    if (it != _listeners.end()) _listeners.erase(it);
}

void ButtonClickedEvent::Invoke() const {
    // A copy: listeners may add or remove listeners while they run.
    const std::vector<Action> listeners = _listeners;
    // Because of the copy, a listener removed during the call still runs this time; the liveness
    // check comes right before each call, so a receiver destroyed by an earlier listener is
    // skipped.
    for (const Action& listener : listeners) {
        if (listener && !listener.IsDead()) listener.InvokeUnchecked();
    }
}

void Button::SetInteractable(bool value) {
    if (_interactable == value) return;
    _interactable = value;
    DoStateTransition(value ? SelectionState::Normal : SelectionState::Disabled);
}

Image* Button::image() const {
    if (Graphic* target = targetGraphic.Get()) return dynamic_cast<Image*>(target);
    return GetComponent<Image>();
}

void Button::DoStateTransition(SelectionState state) {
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
