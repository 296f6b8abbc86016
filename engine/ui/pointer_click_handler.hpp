#pragma once

#include "engine/platform/math_types.hpp"

namespace Engine {

// A component that takes clicks of the event system (EventSystem) other than a button's: a press
// and a release of one pointer over the same graphic of its object. Mix it into a Component.
class PointerClickHandler {
public:
    virtual void OnPointerClick(Vector2 screenPoint) = 0;

protected:
    ~PointerClickHandler() = default;
};

}  // namespace Engine
