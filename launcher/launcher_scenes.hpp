#pragma once

#include <memory>

#include "framework/core/runtime_configuration.hpp"
#include "launcher/release_platform.hpp"
#include "launcher/splash_settings.hpp"

// What the built-in scenes are made with: the values a build sets on the launch controller and the
// splash.
struct LaunchSetup {
    ReleasePlatform platform = ReleasePlatform::None;
    std::shared_ptr<Framework::RuntimeConfiguration> runtimeConfiguration;
    SplashSettings splash;
};

// Registers the built-in scenes 0 (Splash), 1 (Launcher) and 2 (HyBridLaunch). Scenes 0 and 1 are
// built from their descriptions in the launcher bundle; scene 0 holds the persistent object
// "DontDestroy" first, with Game, DontDestroy and DontDestroyObjectInstance.
void RegisterLauncherScenes(const LaunchSetup& setup);
