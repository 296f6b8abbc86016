#pragma once

#include <vector>

#include "engine/component.hpp"
#include "engine/delegate.hpp"

namespace Framework::UI {

// The listeners of a tap anywhere, called in the order they were added; a listener bound to a
// destroyed object is skipped.
class TouchEvent {
public:
    void Add(const Engine::Action& listener) { _listeners.push_back(listener); }
    // Removes the first listener equal to `listener`.
    void Remove(const Engine::Action& listener);
    void Clear() { _listeners.clear(); }
    bool empty() const { return _listeners.empty(); }
    // Listeners added or removed during the call take effect from the next one.
    void Invoke() const;

private:
    std::vector<Engine::Action> _listeners;
};

// Reports a tap anywhere on the screen: once when the primary pointer button is released, and once
// when the last finger leaves the screen (seen in the first frame without touches).
class TouchAnywhereToContinue : public Engine::Component {
public:
    TouchEvent onTouch;
    bool touched = false;

protected:
    void Update() override;
};

}  // namespace Framework::UI
