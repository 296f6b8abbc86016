#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/async_operation.hpp"
#include "engine/connection.hpp"
#include "engine/delegate.hpp"

namespace Engine {

class Scene;

// Builds the content of a scene into a freshly created, empty scene.
using SceneBuilder = std::function<void(Scene&)>;

// Scenes by build index (built in) or by path (built in, or from a scene source such as a bundle).
// Loading replaces every loaded scene except the persistent one.
class SceneManager {
public:
    static void RegisterBuiltInScene(int buildIndex, std::string path, SceneBuilder builder);
    static void ClearBuiltInScenes();
    // A source of scenes by path (scene bundles register one); answers nullopt for unknown paths.
    // Asked in the order of registration, until the connection goes.
    using SceneSource = Delegate<std::optional<SceneBuilder>(const std::string& path)>;
    static Connection AddSceneSource(SceneSource source);

    // Replaces the loaded scenes at once. Throws std::invalid_argument for an unknown index or path.
    static void LoadScene(int buildIndex);
    static void LoadScene(const std::string& path);
    // Completes on a later frame; null when nothing answers for the path.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& path);
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);

    static Scene* GetActiveScene();
    static Scene* GetPersistentScene();
    static std::vector<Scene*> GetLoadedScenes();
    static int sceneCountInBuildSettings();
    // A scene's name: the file name of its path without the extension.
    static std::string SceneNameOf(const std::string& path);
    static bool HasScenePath(const std::string& path);

    // Raised after a scene has been built (scene, build index) and after one has been unloaded.
    static void AddSceneLoadedListener(const Delegate<void(Scene&)>& listener);
    static void RemoveSceneLoadedListener(const Delegate<void(Scene&)>& listener);
    static void AddSceneUnloadedListener(const Delegate<void(Scene&)>& listener);
    static void RemoveSceneUnloadedListener(const Delegate<void(Scene&)>& listener);
};

// "Unload unused assets" requests go to the hook the asset layer installs.
class Resources {
public:
    static std::shared_ptr<AsyncOperation> UnloadUnusedAssets();
    static void SetUnloadUnusedAssetsHook(std::function<void()> hook);
    static int unloadUnusedAssetsRequests();
};

}  // namespace Engine
