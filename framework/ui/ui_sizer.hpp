#pragma once

#include "engine/component.hpp"

// Gives its element, when it wakes, the size the UI manager gives every window. Wakes after the
// manager.
class UISizer : public Engine::Component {
protected:
    void Awake() override;
};
