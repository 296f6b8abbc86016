#pragma once

namespace Engine {
class Scene;
}
struct LaunchSetup;

// Fills scene 0 (Splash) from its description in the launcher bundle of the application package:
// the persistent object "DontDestroy" (the launch controller Game with the build's channel and
// runtime configuration, DontDestroy, DontDestroyObjectInstance and the distributor SDK's callback
// listener), then the splash screen with the Splash component, its raw image, its screen fit and
// the consent screen it refers to. The logos are textures of the launcher bundle, named by the
// scene or by the build's splash section, which also sets the durations. A package without the
// bundle, or with a damaged one, leaves the scene empty, writes one error line to the platform log
// and quits with status 1.
void BuildSplashScene(Engine::Scene& scene, const LaunchSetup& setup);
