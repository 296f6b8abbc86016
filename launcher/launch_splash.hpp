#pragma once

#include "engine/component.hpp"

// Scene 0's start-up until the splash with its platform SDK and logos exists: the analytics start,
// the steps that follow the granted permission (network lines, run-log header, singleton
// registry), the crash-report start, then scene 1 by index.
class LaunchSplash : public Engine::Component {
protected:
    void Start() override;
};
