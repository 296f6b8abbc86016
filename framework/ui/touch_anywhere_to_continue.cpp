/*
 * Polls pointer and touch input once per frame and turns a release into one call of the listeners
 * held by the event.
 */
#include "framework/ui/touch_anywhere_to_continue.hpp"

#include <algorithm>

#include "engine/platform/input.hpp"

namespace Framework::UI {

void TouchEvent::Remove(const Engine::Action& listener) {
    auto it = std::find(_listeners.begin(), _listeners.end(), listener);
    if (it != _listeners.end()) _listeners.erase(it);
}

void TouchEvent::Invoke() const {
    // The loop walks a copy, since a listener that changes the list would invalidate its
    // iterators.
    const auto listeners = _listeners;
    for (const auto& listener : listeners)
        if (listener && !listener.IsDead()) listener.InvokeUnchecked();
}

void TouchAnywhereToContinue::Update() {
    if (Engine::Input::GetMouseButtonUp(0)) onTouch.Invoke();
    if (Engine::Input::touchCount() > 0) {
        touched = true;
    } else if (touched) {
        touched = false;
        onTouch.Invoke();
    }
}

}  // namespace Framework::UI
