/*
 * Keeps two process-wide flags, both true at the start, which the setters store and the getters
 * return; nothing here acts on them, and access is not locked.
 */
#include "engine/platform/physics.hpp"

namespace Engine {

namespace {
struct PhysicsSettings {
    bool autoSimulation = true;
    bool autoSyncTransforms = true;
};

PhysicsSettings& Settings() {
    static PhysicsSettings settings;
    return settings;
}
}  // namespace

bool Physics::autoSimulation() {
    return Settings().autoSimulation;
}
void Physics::SetAutoSimulation(bool value) {
    Settings().autoSimulation = value;
}
bool Physics::autoSyncTransforms() {
    return Settings().autoSyncTransforms;
}
void Physics::SetAutoSyncTransforms(bool value) {
    Settings().autoSyncTransforms = value;
}

}  // namespace Engine
