#include "launcher/launcher_scenes.hpp"

#include "engine/game_object.hpp"
#include "engine/scene.hpp"
#include "engine/scene_manager.hpp"
#include "launcher/dont_destroy.hpp"
#include "launcher/dont_destroy_object_instance.hpp"
#include "launcher/game.hpp"
#include "launcher/hy_brid_launch.hpp"
#include "launcher/launch_splash.hpp"
#include "launcher/scene_manager.hpp"
#include "launcher/update/update_scene.hpp"
#include "sdk/varn_callback_listerner.hpp"

void RegisterLauncherScenes(const LaunchSetup& setup) {
    Engine::SceneManager::RegisterBuiltInScene(0, "Assets/Scenes/Splash.unity", [setup](Engine::Scene& scene) {
        auto* persistent = Engine::GameObject::CreateIn(scene, "DontDestroy");
        persistent->AddComponent<Game>(setup.platform, setup.runtimeConfiguration);
        persistent->AddComponent<DontDestroy>();
        persistent->AddComponent<DontDestroyObjectInstance>();
        // The distributor SDK sends its answers to this object, which lives for the whole run.
        persistent->AddComponent<VarnCallbackListerner>();
        Engine::GameObject::CreateIn(scene, "Splash")->AddComponent<LaunchSplash>();
    });
    Engine::SceneManager::RegisterBuiltInScene(1, "Assets/Scenes/Launcher.unity", &BuildUpdateScene);
    Engine::SceneManager::RegisterBuiltInScene(2, "Assets/Scenes/HyBridLaunch.unity", [](Engine::Scene& scene) {
        Engine::GameObject::CreateIn(scene, "HyBridLaunch")->AddComponent<HyBridLaunch>();
    });
}
