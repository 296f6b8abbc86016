/*
 * Sets up the framework's services for one player and finds them again through the player's
 * context. InstallRuntime starts the engine's runtime, registers the component types, and then
 * creates the host object whose components the Runtime's handles refer to.
 */
#include "framework/runtime/runtime.hpp"

#include "engine/engine_runtime.hpp"
#include "engine/player.hpp"
#include "engine/scene.hpp"
#include "engine/world.hpp"
#include "framework/asset/asset_component_types.hpp"
#include "framework/core/core_component_types.hpp"
#include "framework/core/invocation.hpp"
#include "framework/core/process.hpp"
#include "framework/core/run_on_main_thread.hpp"
#include "framework/locale/locale_component_types.hpp"
#include "framework/net/net_component_types.hpp"
#include "framework/ui/mesh_effect_types.hpp"
#include "framework/ui/screen_fit_types.hpp"
#include "framework/ui/ui_component_types.hpp"

namespace Framework {

Runtime* Runtime::Find(Engine::Player& player) { return player.context().Find<Runtime>(); }

Runtime& InstallRuntime(Engine::Player& player) {
    // Looking first keeps a repeated call from registering the types again or creating a second
    // host object.
    if (auto* runtime = Runtime::Find(player)) return *runtime;
    Engine::InstallRuntime(player);
    Asset::RegisterComponentTypes();
    RegisterCoreComponentTypes();
    Locale::RegisterComponentTypes();
    Networking::RegisterComponentTypes();
    UI::RegisterMeshEffectTypes();
    UI::RegisterScreenFitTypes();
    UI::RegisterUIComponentTypes();
    // From here on Find answers this Runtime, though its handles are still being filled in one by
    // one below.
    auto& runtime = player.context().Emplace<Runtime>();
    auto* host = Engine::GameObject::CreateIn(player.world().persistentScene(), "[Runtime]");
    runtime.host = host;
    runtime.mainThread = host->AddComponent<RunOnMainThread>();
    runtime.invocation = host->AddComponent<Invocation>();
    runtime.process = host->AddComponent<Process>();
    return runtime;
}

}  // namespace Framework
