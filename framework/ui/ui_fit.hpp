#pragma once

#include <cstdint>
#include <string>

#include "engine/component.hpp"
#include "engine/object.hpp"

namespace Engine {
class RectTransform;
}

// Scales its element's rectangle, keeping its proportions, to `target`'s rectangle: `Fit` keeps the
// whole element inside the target, `Fill` covers the target. Runs when it starts and on each Apply.
class UIFit : public Engine::Component {
public:
    enum class Fit : std::int32_t { Fill = 0, Fit = 1 };

    Fit fit = Fit::Fill;
    Engine::Handle<Engine::RectTransform> target;
    // From scene data: the target as a "/"-separated path from the root of this object's hierarchy
    // ("/" names the root itself), looked up while `target` is unset; empty names none.
    std::string targetPath;

    // Nothing when either rectangle is missing, when the sizes already match, or when the element has
    // no area (a side of zero or less leaves no proportion to keep).
    void Apply();

protected:
    void Start() override { Apply(); }

private:
    Engine::RectTransform* ResolveTarget();
};
