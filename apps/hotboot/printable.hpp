#pragma once

#include "engine/platform/printable.hpp"

namespace Hotboot {

// The engine's rule, which the launcher's log lines follow too.
using Engine::HasControlCharacter;
using Engine::Printable;

}  // namespace Hotboot
