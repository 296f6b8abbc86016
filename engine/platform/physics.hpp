#pragma once

namespace Engine {

// Settings of the physics simulation. The headless engine simulates no physics; the settings are
// kept so that start-up code may switch the automatic simulation and the automatic transform
// synchronisation off as it would on the device.
class Physics {
public:
    static bool autoSimulation();
    static void SetAutoSimulation(bool value);
    static bool autoSyncTransforms();
    static void SetAutoSyncTransforms(bool value);
};

}  // namespace Engine
