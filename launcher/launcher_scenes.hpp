#pragma once

#include <memory>

#include "framework/core/runtime_configuration.hpp"
#include "launcher/release_platform.hpp"

// What the built-in scenes are made with: the values a build sets on the launch controller.
struct LaunchSetup {
    ReleasePlatform platform = ReleasePlatform::None;
    std::shared_ptr<Framework::RuntimeConfiguration> runtimeConfiguration;
};

// Registers the built-in scenes 0 (Splash), 1 (Launcher) and 2 (HyBridLaunch). Scene 0 builds the
// persistent object "DontDestroy" first, with Game, DontDestroy and DontDestroyObjectInstance.
void RegisterLauncherScenes(const LaunchSetup& setup);
