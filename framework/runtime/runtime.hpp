#pragma once

#include "engine/game_object.hpp"
#include "engine/object.hpp"

namespace Engine {
class Player;
}

namespace Framework {

class Invocation;
class Process;
class RunOnMainThread;

// The framework's part of a player's runtime, kept in the player's context: the hidden persistent
// object "[Runtime]" that hosts the main-thread queue, the scheduler and the step tracker.
struct Runtime {
    Engine::Handle<Engine::GameObject> host;
    Engine::Handle<RunOnMainThread> mainThread;
    Engine::Handle<Invocation> invocation;
    Engine::Handle<Process> process;

    // The player's runtime; null before InstallRuntime.
    static Runtime* Find(Engine::Player& player);
};

// Everything a host (the launcher, a command, a test, a benchmark) needs before its first frame,
// in this order: the engine's runtime (Engine::InstallRuntime: UI element types, web transport,
// later-frame queue, tweens, Java bridge delivery); the component types of the asset, language and
// networking components; then "[Runtime]" in the persistent scene with RunOnMainThread, Invocation
// and Process, which wake in that order. A second call answers the runtime already installed.
//
// Teardown runs with the player's: the world's objects go (scene objects, then the persistent
// scene with "[Runtime]"), then the context's services, newest first.
Runtime& InstallRuntime(Engine::Player& player);

}  // namespace Framework
