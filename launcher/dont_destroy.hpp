#pragma once

#include "engine/component.hpp"

// Marks its object to survive scene changes when it starts.
class DontDestroy : public Engine::Component {
protected:
    void Start() override;
};
