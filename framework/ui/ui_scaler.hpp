#pragma once

#include "engine/component.hpp"

namespace Framework::UI {

// Scales its element, when it wakes, by the larger of screen width / reference width and screen
// height / reference height (the UI manager's reference resolution after the screen fit), axis by
// axis unless that axis is frozen. Wakes after the manager.
class UIScaler : public Engine::Component {
public:
    bool freezeX = false;
    bool freezeY = false;
    bool freezeZ = false;

protected:
    void Awake() override;
};

}  // namespace Framework::UI
