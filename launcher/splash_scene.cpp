/*
 * Builds the first scene from its description in the launcher bundle. Component types are
 * registered with functions that fill in their fields, and the description is then built into the
 * scene, which uses those registrations. Values come from two sources: the fields stored in the
 * scene and the launch setup, whose splash settings win where they are given. If the bundle or the
 * description cannot be had, the application logs the reason and quits with status 1.
 */
#include "launcher/splash_scene.hpp"

#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/component_types.hpp"
#include "engine/bundle/game_object_template.hpp"
#include "engine/bundle/texture2d.hpp"
#include "engine/debug_log.hpp"
#include "engine/platform/application.hpp"
#include "engine/scene.hpp"
#include "engine/ui/image.hpp"
#include "framework/ui/ui_fit.hpp"
#include "launcher/dont_destroy.hpp"
#include "launcher/dont_destroy_object_instance.hpp"
#include "launcher/game.hpp"
#include "launcher/launcher_scenes.hpp"
#include "launcher/splash.hpp"
#include "launcher/ui/launcher_bundle.hpp"
#include "launcher/ui/launcher_component_types.hpp"
#include "launcher/ui/user_private_controller.hpp"
#include "sdk/varn_callback_listerner.hpp"

namespace {

using Engine::ComponentTypes;
using Engine::FieldValues;
using Engine::ObjectLinks;

// The logos by texture name; a name the bundle has no texture for is left out with a warning.
std::vector<std::shared_ptr<Engine::Texture2D>> Logos(const LauncherBundle* bundle,
                                                      const std::vector<std::string>& names) {
    std::vector<std::shared_ptr<Engine::Texture2D>> logos;
    // Without a bundle there is nothing to look names up in, so the list is empty and no warning
    // is written per name.
    if (!bundle) return logos;
    for (const auto& name : names) {
        if (auto texture = bundle->Texture(name))
            logos.push_back(std::move(texture));
        else
            Engine::Debug::LogWarning("the splash logo \"" + name +
                                      "\" is no texture of the launcher bundle; it is left out");
    }
    return logos;
}

// The scene's component types that take the build's values. The splash reads its logos from
// `bundle` while the scene is built; a splash made later gets none.
void RegisterSplashSceneTypes(const LaunchSetup& setup, std::weak_ptr<const LauncherBundle> bundle) {
    // The setup is captured by copy, because the registered function can be called after the
    // caller's reference has ended.
    ComponentTypes::Register<Game>("Game", [setup](Game& game, const FieldValues&) {
        game.platform = setup.platform;
        game._runtimeConfiguration = setup.runtimeConfiguration;
    });
    ComponentTypes::Register<DontDestroy>("DontDestroy");
    ComponentTypes::Register<DontDestroyObjectInstance>("DontDestroyObjectInstance");
    ComponentTypes::Register<VarnCallbackListerner>("VarnCallbackListerner");
    const SplashSettings settings = setup.splash;
    // The function holds the bundle weakly, so a registration that outlives the build does not
    // keep the bundle in memory.
    ComponentTypes::Register<Splash>(
        "Splash",
        [settings, bundle](Splash& splash, const FieldValues& f) {
            std::vector<std::string> names;
            f.Read("logos", names);
            // A logo list in the settings replaces the scene's list as a whole, and an empty one
            // counts as given, leaving no logos.
            splash.logos = Logos(bundle.lock().get(), settings.logos.value_or(names));
            f.Read("fadeInDuration", splash.fadeInDuration);
            f.Read("stayDuration", splash.stayDuration);
            f.Read("fadeOutDuration", splash.fadeOutDuration);
            // Settings are applied after the scene's fields and so override them: with 0.8 in the
            // scene and 0.2 in the settings the fade takes 0.2 seconds, and with no setting it
            // stays 0.8.
            splash.fadeInDuration = settings.fadeInDuration.value_or(splash.fadeInDuration);
            splash.stayDuration = settings.stayDuration.value_or(splash.stayDuration);
            splash.fadeOutDuration = settings.fadeOutDuration.value_or(splash.fadeOutDuration);
            f.Read("notch", splash.notch);
            f.Read("index", splash.index);
        },
        [](Splash& splash, const FieldValues& f, const ObjectLinks& l) {
            l.Read(f, "fit", splash.fit);
            l.Read(f, "image", splash.image);
            l.Read(f, "userPrivate", splash.userPrivate);
        });
}

}  // namespace

void BuildSplashScene(Engine::Scene& scene, const LaunchSetup& setup) {
    RegisterLauncherComponentTypes();
    // Sign-extended, as the launch controller installs it: a negative length stays what it was.
    const auto assetLength =
        setup.runtimeConfiguration
            ? static_cast<std::uint64_t>(static_cast<std::int64_t>(setup.runtimeConfiguration->assetLength))
            : 0;
    std::string error;
    std::shared_ptr<const LauncherBundle> bundle = LauncherBundle::Open(assetLength, &error);
    // Both steps write to the same error string, so the message below gives the reason of
    // whichever one failed.
    auto description = bundle ? bundle->Scene(LauncherBundle::kSplashScenePath, &error) : nullptr;
    if (!description) {
        Engine::Debug::LogError("the splash scene cannot be built: " + error);
        Engine::Application::Quit(1);
        return;
    }
    // Must come before Build, which needs the types. The local `bundle` keeps the textures
    // reachable through the weak pointer until Build has returned.
    RegisterSplashSceneTypes(setup, bundle);
    description->Build(scene);
}
