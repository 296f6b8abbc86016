/*
 * Ties scene indices 0 to 2 to the functions that fill them, so a scene's objects are made by its
 * builder and not at registration.
 */
#include "launcher/launcher_scenes.hpp"

#include "engine/game_object.hpp"
#include "engine/scene.hpp"
#include "engine/scene_manager.hpp"
#include "launcher/hy_brid_launch.hpp"
#include "launcher/splash_scene.hpp"
#include "launcher/update/update_scene.hpp"

void RegisterLauncherScenes(const LaunchSetup& setup) {
    Engine::SceneManager::RegisterBuiltInScene(0, "Assets/Scenes/Splash.unity",
                                               [setup](Engine::Scene& scene) { BuildSplashScene(scene, setup); });
    Engine::SceneManager::RegisterBuiltInScene(1, "Assets/Scenes/Launcher.unity", &BuildUpdateScene);
    Engine::SceneManager::RegisterBuiltInScene(2, "Assets/Scenes/HyBridLaunch.unity", [](Engine::Scene& scene) {
        Engine::GameObject::CreateIn(scene, "HyBridLaunch")->AddComponent<HyBridLaunch>();
    });
}
