/*
 * Builds the update scene from a description in the launcher's bundle, or logs the reason and
 * quits.
 */
#include "launcher/update/update_scene.hpp"

#include <string>

#include "engine/bundle/game_object_template.hpp"
#include "engine/debug_log.hpp"
#include "engine/platform/application.hpp"
#include "engine/scene.hpp"
#include "launcher/ui/launcher_bundle.hpp"
#include "launcher/ui/launcher_component_types.hpp"

void BuildUpdateScene(Engine::Scene& scene) {
    RegisterLauncherComponentTypes();
    std::string error;
    auto bundle = LauncherBundle::Open(&error);
    // Without a bundle the lookup is skipped and `error` keeps the reason from Open, so both
    // failures share the one report below.
    auto description = bundle ? bundle->Scene(LauncherBundle::kUpdateScenePath, &error) : nullptr;
    if (!description) {
        Engine::Debug::LogError("the update scene cannot be built: " + error);
        Engine::Application::Quit(1);
        return;
    }
    description->Build(scene);
}
