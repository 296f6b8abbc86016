#pragma once

#include "engine/component.hpp"

namespace Framework {

// A component without behaviour: the host on which stepwise routines run.
class Empty : public Engine::Component {};

}  // namespace Framework
