#pragma once

#include "engine/delegate.hpp"
#include "engine/routine.hpp"

// A simple probe of the published application version: posts the runtime configuration's
// "AppVersionKey" to its version service and compares the answer with the local file "./v";
// `selectAssets` runs when they agree (or when the check is disabled). The update flow does not
// start it; a host runs the routine on a component of its own.
class SimpleAppVersionChecker {
public:
    Engine::Action selectAssets;

    Engine::Routine Check();
};
