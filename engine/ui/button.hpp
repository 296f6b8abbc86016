#pragma once

#include <memory>
#include <vector>

#include "engine/bundle/sprite.hpp"
#include "engine/callback_list.hpp"
#include "engine/component.hpp"
#include "engine/delegate.hpp"
#include "engine/object.hpp"
#include "engine/ui/graphic.hpp"

namespace Engine {

class Image;

// The listeners of a button's click, called in the order they were added, by the rule of every
// listener list (CallbackList).
class ButtonClickedEvent {
public:
    void AddListener(const Action& listener) { _listeners.Add(listener); }
    // Removes the first listener equal to `listener`.
    void RemoveListener(const Action& listener) { _listeners.RemoveFirst(listener); }
    void RemoveAllListeners() { _listeners.Clear(); }
    std::size_t listenerCount() const { return _listeners.Count(); }
    void Invoke() const { _listeners.Invoke(); }

private:
    CallbackList<void()> _listeners;
};

// A clickable UI element. Its look follows its state: with sprite swapping the target image shows
// the state's picture, or its own sprite when normal or when the state has no picture.
class Button : public Component {
public:
    enum class Transition { None = 0, ColorTint = 1, SpriteSwap = 2, Animation = 3 };
    enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Selected = 3, Disabled = 4 };
    struct SpriteState {
        std::shared_ptr<Sprite> highlightedSprite;
        std::shared_ptr<Sprite> pressedSprite;
        std::shared_ptr<Sprite> selectedSprite;
        std::shared_ptr<Sprite> disabledSprite;
    };

    Transition transition = Transition::ColorTint;
    SpriteState spriteState;
    // The graphic whose look changes; unset: the image on the button's own object.
    Handle<Graphic> targetGraphic;
    ButtonClickedEvent onClick;

    bool interactable() const { return _interactable; }
    // Changing it moves the button to the disabled or the normal state.
    void SetInteractable(bool value);
    SelectionState currentSelectionState() const { return _state; }

    // The image whose sprite the transition swaps, or null.
    Image* image() const;
    // Moves to `state` (a button that is not interactable stays disabled) and updates the look.
    void DoStateTransition(SelectionState state);
    // The picture a state shows with sprite swapping: the image's own sprite for normal.
    std::shared_ptr<Sprite> SpriteFor(SelectionState state) const;

    // A click: calls the listeners when the button is interactable, active and enabled.
    bool Click();

    // A pointer went down on the button (the event system calls it only while the button is
    // interactable, active and enabled) and came up again, over it or not. Subclasses add their
    // press effects; the base shows the pressed state and then the normal one.
    virtual void OnPointerDown() { DoStateTransition(SelectionState::Pressed); }
    virtual void OnPointerUp() { DoStateTransition(SelectionState::Normal); }

protected:
    void OnEnable() override { DoStateTransition(_interactable ? _state : SelectionState::Disabled); }

private:
    bool _interactable = true;
    SelectionState _state = SelectionState::Normal;
};

}  // namespace Engine
