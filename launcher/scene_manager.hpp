#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/delegate.hpp"

// Switches between the client's fixed scenes: the built-in scenes of the start-up by index, the
// later scenes and the game code's map scenes from their own scene bundles. Bundle scenes load on
// DontDestroyObjectInstance's routine host. Main thread only.
class SceneManager {
public:
    // The fixed scenes by build index.
    enum class Scene : std::int32_t { Splash = 0, Launcher = 1, HyBridLaunch = 2, Ready = 3, UI = 4, Battle = 5, Max = 6 };

    // loadBundle false: the built-in scene at once (the callback is not called on this path);
    // true: from the scene bundle "loadsences" + the scene's lower-case name, then the callback.
    // `onFailure` runs when a bundle scene cannot be loaded (after the failure is reported).
    static void Open(std::int32_t sceneIndex, const Engine::Action& callback, bool loadBundle,
                     const Engine::Action& onFailure = {});
    // A value above Battle is ignored.
    static void Open(Scene scene, const Engine::Action& callback, bool loadBundle,
                     const Engine::Action& onFailure = {});
    static void OpenLauncher();
    static void OpenHyBridLaunch();
    static void OpenReady(const Engine::Action& callback);
    static void OpenUI(const Engine::Action& callback);
    // The launcher's own open of a bundle scene: a failure writes a platform error naming the
    // scene and quits with status 1, since the start-up cannot go on without it.
    static void OpenFromLauncher(std::int32_t sceneIndex, const Engine::Action& callback);

    // Opens the map scene "map" + id from its own bundle and remembers its bundle as lastMap.
    static void OpenAsyncFromBundle(std::uint32_t id, const Engine::Action& callback);
    // Releases every reference to the last map's bundle; nothing when none is held.
    static void UnloadLastMap();

    static const std::optional<std::string>& lastMap();
    // "loadsences" followed by the scene's lower-case name (the decimal digits outside the list).
    static std::string SceneBundleName(std::int32_t sceneIndex);
    // Back to a fresh process (for hosts and tests that start over).
    static void ResetState();
};
