/*
 * Opens scenes by two routes: a built-in scene is loaded by index within the call, while a bundle
 * scene has its path resolved first and is then loaded by a routine on DontDestroyObjectInstance.
 * The bundle route reports back through one of two actions, and a successful load on either route
 * queues a release of unused assets for the next frame. The name of the last map bundle is the
 * only state kept between calls; it is written when a map is opened and cleared by an unload or a
 * reset.
 */
#include "launcher/scene_manager.hpp"

#include <array>
#include <string_view>

#include "engine/debug_log.hpp"
#include "engine/platform/application.hpp"
#include "engine/reset_registry.hpp"
#include "engine/routine.hpp"
#include "engine/scene_manager.hpp"
#include "engine/trace.hpp"
#include "framework/asset/asset_loader_wrapper.hpp"
#include "framework/core/exec.hpp"
#include "framework/core/invocation.hpp"
#include "framework/log/d.hpp"
#include "framework/log/log_manager.hpp"
#include "launcher/dont_destroy_object_instance.hpp"

namespace {

using Framework::Exec;
using Framework::Asset::AssetLoaderWrapper;

// A function-local static exists from its first use, so it does not depend on the order in which
// static objects are initialised.
std::optional<std::string>& lastMapName() {
    static std::optional<std::string> value;
    return value;
}

void UnloadUnusedNextFrame() {
    Framework::Invocation::InvokeNextFrame(Engine::Action([] { Engine::Resources::UnloadUnusedAssets(); }));
}

// Runs exactly one of the two actions. The parameters are taken by value because the routine is
// suspended while the scene loads, when references to the caller's arguments could be gone.
Engine::Routine LoadScene(std::optional<std::string> path, Engine::Action callback, Engine::Action onFailure) {
    const std::string shown = path.value_or("");
    Engine::TraceSpan opening("open scene", {{"scene", shown}});
    auto operation = Engine::SceneManager::LoadSceneAsync(shown);
    // A null operation means the load could not start; there is nothing to await and the failure
    // branch follows at once.
    if (operation) co_await operation;
    opening.End({{"failed", !operation}});
    Framework::Log::D::LogFormat("场景 {0} 加载结束", shown);
    if (operation) {
        Exec::Ex(callback);
        UnloadUnusedNextFrame();
    } else {
        Framework::Log::LogManager::LogFormat("场景 {0} 加载失败", shown);
        Exec::Ex(onFailure);
    }
}

void StartLoading(std::optional<std::string> path, const Engine::Action& callback, const Engine::Action& onFailure) {
    auto* host = DontDestroyObjectInstance::instance();
    // With no host the failure action runs inside this call, before it returns, not later from a
    // routine.
    if (!host) {
        Engine::Debug::LogError("no DontDestroyObjectInstance to load the scene " + path.value_or("") + " on");
        Exec::Ex(onFailure);
        return;
    }
    host->StartCoroutine(LoadScene(std::move(path), callback, onFailure));
}

}  // namespace

std::string SceneManager::SceneBundleName(std::int32_t sceneIndex) {
    static constexpr std::array<std::string_view, 7> names = {"splash", "launcher", "hybridlaunch", "ready",
                                                              "ui",     "battle",   "max"};
    // Index 2 gives "loadsenceshybridlaunch"; 9 and -1 lie outside the list and give "loadsences9"
    // and "loadsences-1". The spelling of the prefix is part of the bundle names, so it must stay.
    if (sceneIndex >= 0 && sceneIndex < static_cast<std::int32_t>(names.size()))
        return "loadsences" + std::string(names[static_cast<std::size_t>(sceneIndex)]);
    return "loadsences" + std::to_string(sceneIndex);
}

void SceneManager::Open(std::int32_t sceneIndex, const Engine::Action& callback, bool loadBundle,
                        const Engine::Action& onFailure) {
    // This route runs neither action, so a caller cannot learn the outcome from it.
    if (!loadBundle) {
        Engine::SceneManager::LoadScene(sceneIndex);
        UnloadUnusedNextFrame();
        return;
    }
    StartLoading(AssetLoaderWrapper::LoadScene(SceneBundleName(sceneIndex)), callback, onFailure);
}

void SceneManager::Open(Scene scene, const Engine::Action& callback, bool loadBundle, const Engine::Action& onFailure) {
    // Max is dropped here without running either action. The overload that takes an integer has no
    // such limit.
    if (static_cast<std::int32_t>(scene) > static_cast<std::int32_t>(Scene::Battle)) return;
    Open(static_cast<std::int32_t>(scene), callback, loadBundle, onFailure);
}

void SceneManager::OpenLauncher() { Open(1, {}, false); }
void SceneManager::OpenHyBridLaunch() { Open(2, {}, false); }
void SceneManager::OpenReady(const Engine::Action& callback) { Open(3, callback, true); }
void SceneManager::OpenUI(const Engine::Action& callback) { Open(4, callback, true); }

void SceneManager::OpenFromLauncher(std::int32_t sceneIndex, const Engine::Action& callback) {
    Open(sceneIndex, callback, true, Engine::Action([sceneIndex] {
             Engine::Debug::LogError("cannot open scene " + std::to_string(sceneIndex) + " from its bundle " +
                                     SceneBundleName(sceneIndex) + "; quitting");
             Engine::Application::Quit(1);
         }));
}

void SceneManager::OpenAsyncFromBundle(std::uint32_t id, const Engine::Action& callback) {
    // Remembered before the load starts, so UnloadLastMap can release the bundle even if opening
    // the scene fails. One name is held: opening map 7 and then 8 leaves "map8".
    lastMapName() = "map" + std::to_string(id);
    StartLoading(AssetLoaderWrapper::LoadScene(*lastMapName()), callback, {});
}

void SceneManager::UnloadLastMap() {
    auto& name = lastMapName();
    if (!name || name->empty()) return;
    AssetLoaderWrapper::UnloadN(*name, {}, -1, true);
    // Cleared after the release, so a second call does nothing.
    name.reset();
}

const std::optional<std::string>& SceneManager::lastMap() { return lastMapName(); }
void SceneManager::ResetState() { lastMapName().reset(); }

namespace {
const Engine::ResetRegistration kReset{"SceneManager", [] { SceneManager::ResetState(); }};
}  // namespace
