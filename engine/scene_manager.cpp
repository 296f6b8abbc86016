/*
 * Turns a build index or a path into a scene builder and swaps the world's loaded scenes for a
 * fresh one filled by it. Immediate and deferred loads both resolve first and end in Load; a
 * deferred one waits in a frame hook and reports through its operation. Built-in scenes, scene
 * sources, listeners and the asset-unloading hook share one process-wide registry. Loading needs a
 * running player, while queries for the current scenes answer null or an empty list without one.
 */
#include "engine/scene_manager.hpp"

#include <map>
#include <stdexcept>

#include "engine/callback_list.hpp"
#include "engine/debug_log.hpp"
#include "engine/player.hpp"
#include "engine/reset_registry.hpp"
#include "engine/scene.hpp"
#include "engine/world.hpp"

namespace Engine {
namespace {
struct BuiltInScene {
    std::string path;
    SceneBuilder builder;
};

struct Registry {
    std::map<int, BuiltInScene> builtIn;
    CallbackList<std::optional<SceneBuilder>(const std::string&)> sources;
    CallbackList<void(Scene&)> loaded;
    CallbackList<void(Scene&)> unloaded;
    std::function<void()> unloadUnusedAssets;
    int unloadUnusedAssetsRequests = 0;
};

// Built on the first call, so other files can register scenes or sources from their static
// initialisers before this file's own statics exist.
Registry& State() {
    static Registry registry;
    return registry;
}

World& CurrentWorld() {
    auto* player = Player::Current();
    if (!player) throw std::logic_error("scenes need a running player");
    return player->world();
}

struct Resolved {
    std::string path;
    int buildIndex;
    SceneBuilder builder;
};

// Built-in scenes come before sources and are tried in rising build index, by full path or by bare
// name: "Main" finds "Scenes/Main.unity". If two share a name, the lower index wins.
std::optional<Resolved> ResolvePath(const std::string& path) {
    auto& state = State();
    for (auto& [index, scene] : state.builtIn)
        if (scene.path == path || SceneManager::SceneNameOf(scene.path) == path) return Resolved{scene.path, index, scene.builder};
    std::optional<Resolved> answered;
    state.sources.ForEach([&](const SceneManager::SceneSource& source) {
        // Returning skips just this source, so the check is repeated for each one; the first
        // answer stands and later sources are not asked.
        if (answered) return;
        // Index -1 marks a scene that came from a source and has no build index. The path is kept
        // as requested, and the scene's name is later derived from it.
        if (auto builder = source.InvokeUnchecked(path)) answered = Resolved{path, -1, std::move(*builder)};
    });
    return answered;
}

std::optional<Resolved> ResolveIndex(int buildIndex) {
    auto& state = State();
    auto it = state.builtIn.find(buildIndex);
    if (it == state.builtIn.end()) return std::nullopt;
    return Resolved{it->second.path, buildIndex, it->second.builder};
}

void Load(const Resolved& resolved) {
    World& world = CurrentWorld();
    std::vector<Scene*> old;
    // Collected before the replacement, because afterwards the world's list no longer tells which
    // scenes were dropped.
    for (auto& scene : world.scenes()) old.push_back(scene.get());
    Scene& scene =
        world.ReplaceScenes(std::make_unique<Scene>(SceneManager::SceneNameOf(resolved.path), resolved.path, resolved.buildIndex));
    // Unloaded listeners run before the builder, and loaded listeners only once the content is
    // there. A builder that throws therefore leaves the new scene in place, with the old ones gone
    // and no loaded event raised. An empty builder is allowed and gives an empty scene.
    for (auto* unloaded : old) State().unloaded.Invoke(*unloaded);
    if (resolved.builder) resolved.builder(scene);
    State().loaded.Invoke(scene);
}

class SceneLoadOperation final : public AsyncOperation {};

// Takes the resolved scene by value, so clearing or re-registering built-in scenes after the
// request does not change what this load builds.
std::shared_ptr<AsyncOperation> LoadLater(Resolved resolved) {
    auto operation = std::make_shared<SceneLoadOperation>();
    auto* player = Player::Current();
    if (!player) throw std::logic_error("scenes need a running player");
    const long long requestedFrame = player->frameCount();
    // The load happens at the start of a later frame, then the operation completes.
    auto hook = std::make_shared<Connection>();
    *hook = player->AddFrameHook([operation, resolved = std::move(resolved), requestedFrame, hook] {
        // A load requested in frame 10 is skipped while the count is still 10 and runs at 11, so
        // the caller always gets the operation back before the scenes change.
        if (Player::Current()->frameCount() <= requestedFrame) return;
        // Disconnected before loading, so that the load is tried once even if it throws.
        hook->Disconnect();
        operation->SetProgress(0.9f);
        // A builder that throws still ends the operation, so that whoever waits for it goes on;
        // the exception reaches the frame loop.
        try {
            Load(resolved);
        } catch (...) {
            operation->Complete();
            throw;
        }
        operation->Complete();
    });
    player->RequestFrame();
    return operation;
}
}  // namespace

void SceneManager::RegisterBuiltInScene(int buildIndex, std::string path, SceneBuilder builder) {
    // Registering an index again replaces the scene held there.
    State().builtIn[buildIndex] = BuiltInScene{std::move(path), std::move(builder)};
}

void SceneManager::ClearBuiltInScenes() { State().builtIn.clear(); }

Connection SceneManager::AddSceneSource(SceneSource source) { return State().sources.Connect(std::move(source)); }

void SceneManager::LoadScene(int buildIndex) {
    auto resolved = ResolveIndex(buildIndex);
    // Thrown before anything is unloaded, so the current scenes survive a bad index.
    if (!resolved) throw std::invalid_argument("no scene with build index " + std::to_string(buildIndex));
    Load(*resolved);
}

void SceneManager::LoadScene(const std::string& path) {
    auto resolved = ResolvePath(path);
    if (!resolved) throw std::invalid_argument("no scene '" + path + "'");
    Load(*resolved);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& path) {
    auto resolved = ResolvePath(path);
    // An unknown path is logged and gives null, whereas a known path without a running player
    // throws from LoadLater.
    if (!resolved) {
        Debug::LogError("Scene '" + path + "' couldn't be loaded because it has not been added to the build settings or the scene bundle has not been loaded.");
        return nullptr;
    }
    return LoadLater(std::move(*resolved));
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex) {
    auto resolved = ResolveIndex(buildIndex);
    if (!resolved) {
        Debug::LogError("Scene with build index " + std::to_string(buildIndex) + " couldn't be loaded.");
        return nullptr;
    }
    return LoadLater(std::move(*resolved));
}

Scene* SceneManager::GetActiveScene() {
    auto* player = Player::Current();
    return player ? player->world().activeScene() : nullptr;
}

Scene* SceneManager::GetPersistentScene() {
    auto* player = Player::Current();
    return player ? &player->world().persistentScene() : nullptr;
}

std::vector<Scene*> SceneManager::GetLoadedScenes() {
    std::vector<Scene*> out;
    if (auto* player = Player::Current())
        for (auto& scene : player->world().scenes()) out.push_back(scene.get());
    // The world owns these scenes; the pointers should not be kept across a load, which replaces
    // them.
    return out;
}

int SceneManager::sceneCountInBuildSettings() { return static_cast<int>(State().builtIn.size()); }

std::string SceneManager::SceneNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Searched after the folders are cut off, so a dot in a folder name does no harm: "v1.2/Main"
    // gives "Main". Just the last extension goes: "Scenes/Level.1.unity" gives "Level.1".
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Asks the scene sources too when no built-in scene matches, but runs no builder.
bool SceneManager::HasScenePath(const std::string& path) { return ResolvePath(path).has_value(); }

void SceneManager::AddSceneLoadedListener(const Delegate<void(Scene&)>& listener) { State().loaded.Add(listener); }
void SceneManager::RemoveSceneLoadedListener(const Delegate<void(Scene&)>& listener) {
    State().loaded.RemoveAll(listener);
}
void SceneManager::AddSceneUnloadedListener(const Delegate<void(Scene&)>& listener) { State().unloaded.Add(listener); }
void SceneManager::RemoveSceneUnloadedListener(const Delegate<void(Scene&)>& listener) {
    State().unloaded.RemoveAll(listener);
}

std::shared_ptr<AsyncOperation> Resources::UnloadUnusedAssets() {
    auto& state = State();
    ++state.unloadUnusedAssetsRequests;
    // Runs inside the call, so the operation returned is already complete. The request is counted
    // even when no hook is installed.
    if (state.unloadUnusedAssets) state.unloadUnusedAssets();
    auto operation = std::make_shared<AsyncOperation>();
    operation->Complete();
    return operation;
}

void Resources::SetUnloadUnusedAssetsHook(std::function<void()> hook) { State().unloadUnusedAssets = std::move(hook); }

int Resources::unloadUnusedAssetsRequests() { return State().unloadUnusedAssetsRequests; }

namespace {
// The launcher has a scene manager of its own, registered as "SceneManager".
const ResetRegistration kReset{"Engine::SceneManager", [] { SceneManager::ClearBuiltInScenes(); }};
}  // namespace

}  // namespace Engine
