#pragma once

namespace Engine {

class Player;

// Registers the UI element types for templates and scene descriptions (process-wide), then
// installs the engine's services of a player in its context, in this order: the web transport
// (which becomes the wake source), the later-frame queue, the tween runner, the event system, the
// Java bridge's delivery. Each would also be made on first use; installing them up front gives every host the
// same runtime. A second call does nothing. They go, newest first, after the world's objects
// when the player goes.
void InstallRuntime(Player& player);

}  // namespace Engine
