#pragma once

#include <any>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/bundle/asset_bundle_requests.hpp"
#include "engine/delegate.hpp"
#include "engine/object.hpp"
#include "framework/core/asset_configuration.hpp"

namespace Engine {
class AssetBundle;
class AssetBundleManifest;
class GameObject;
}  // namespace Engine

namespace Framework::Asset {

// The one loader of bundled assets: finds bundle files, opens them with their dependencies (at once
// or through two per-frame stages), counts references per bundle and closes the bundles that nobody
// holds. Bundle names are stored file names. Asset types are type values (typeid of an engine asset
// class; typeid(Engine::Object) matches every asset); assets are shared engine objects, null when
// missing. Main thread only.
class AssetLoader {
public:
    static constexpr int Capacity = 128;
    using Asset = std::shared_ptr<Engine::Object>;
    using Assets = std::vector<Asset>;
    using ObjectArray = std::vector<std::any>;
    using AssetCallback = Engine::Delegate<void(const Asset&)>;
    using AllAssetCallback = Engine::Delegate<void(const Assets&)>;
    using AssetCallbackWithParam = Engine::Delegate<void(const Asset&, const ObjectArray&)>;
    using AllAssetCallbackWithParam = Engine::Delegate<void(const Assets&, const ObjectArray&)>;

    // One queued request.
    struct AsyncLoadInfo {
        std::string bundleName;
        std::optional<std::string> assetName;  // nullopt: all assets
        std::type_index type = typeid(Engine::Object);
        std::shared_ptr<Engine::AssetBundleRequest> asyncOperation;
        AssetCallback assetCallback;
        AllAssetCallback allAssetCallback;
        AssetCallbackWithParam assetCallbackWithParam;
        AllAssetCallbackWithParam allAssetCallbackWithParam;
        bool flag = false;
        bool autoRelease = false;
        bool unloadAllLoadedObjects = false;
        ObjectArray param;

        // Clears everything but the names and the type, which the next use overwrites.
        AsyncLoadInfo& Reset();
    };
    using RefTable = std::map<std::string, std::int32_t, std::less<>>;

    static RuntimeConfiguration::AssetConfiguration assetConfiguration;

    static bool isWorking();
    static bool isBundleMode();
    static std::string GetInternalBundleFilePath(const std::string& bundle);
    static Engine::GameObject* hostObject();

    // Creates the host object (surviving scene loads) and starts the stage routines of the mode.
    static void Initialize();
    // Loads the bundle manifest from the manifest bundle.
    static void LoadInfo();
    static std::shared_ptr<Engine::AssetBundle> LoadBundle(const std::string& bundleName);
    static std::optional<std::string> LoadScene(const std::string& bundleName, int index = 0);

    static Asset LoadAsset(std::type_index type, const std::string& bundleName, const std::string& assetName,
                           bool autoRelease);
    static std::optional<Assets> LoadAllAsset(std::type_index type, const std::string& bundleName,
                                              bool autoRelease);
    // From an already fully open bundle only; takes a reference on it and its dependencies.
    static Asset LoadAsset(std::type_index type, const std::string& bundleName, const std::string& assetName);

    static void LoadAssetAsync(std::type_index type, const std::string& bundleName,
                               const std::string& assetName, bool autoRelease, bool unloadAllLoadedObjects,
                               const AssetCallback& callback);
    static void LoadAllAssetAsync(std::type_index type, const std::string& bundleName, bool autoRelease,
                                  bool unloadAllLoadedObjects, const AllAssetCallback& callback);
    static void LoadAssetAsync(std::type_index type, const std::string& bundleName,
                               const std::string& assetName, bool autoRelease, bool unloadAllLoadedObjects,
                               const AssetCallbackWithParam& callback, ObjectArray param);
    static void LoadAllAssetAsync(std::type_index type, const std::string& bundleName, bool autoRelease,
                                  bool unloadAllLoadedObjects, const AllAssetCallbackWithParam& callback,
                                  ObjectArray param);

    // Direct and indirect dependencies in manifest order; none before LoadInfo has loaded a manifest.
    static const std::vector<std::string>& GetDependencies(const std::string& bundleName);

    static void Unload(const std::string& bundleName, bool unloadAllLoadedObjects);
    // Releases `num` references (every reference when `num` < 0), then sweeps.
    static void UnloadN(const std::string& bundleName, int num, bool unloadAllLoadedObjects);
    // Closes every bundle whose count is zero or below.
    static void UnloadUnusedBundles(bool unloadAllLoadedObjects);
    static void UnloadAll();

    static void LoadNameMapping();
    static std::string GetRealName(const std::string& name);

    static const RefTable& Dump();
    static std::string Diff();
    static std::string Diff(const RefTable& map);
    static std::string Usage();
    static std::string Usage(const RefTable& map);
    static void AddStackTrace(const std::string& bundleName, const std::string& header);
    static void LogDetail(const std::string& bundleName);
    static std::string GetLoadingInfo();

    // Read access to the state, for reports and tests.
    static const RefTable& refs();
    static bool IsOpen(const std::string& bundleName);
    static std::vector<std::string> OpenBundles();
    static const std::shared_ptr<Engine::AssetBundleManifest>& manifest();
    static std::size_t pooledRequestCount();

private:
    struct State;
    static State& GetState();
    static void AddRef(const std::string& b);
    static void RemoveRef(const std::string& b);
    static void AddRefAll(const std::string& b);
    static void RemoveRefAll(const std::string& b);
    static bool BundleFullLoaded(const std::string& b);
    static bool BundleInCaches(const std::string& b);
    static bool BundleInProgress(const std::string& b);
    static void LoadDependenciesInternal(const std::string& b);
    static std::shared_ptr<Engine::AssetBundle> LoadInternal(const std::string& b);
    static void UnloadInternal(const std::string& b, bool unloadAllLoadedObjects);
    static std::string BundlePath(const std::string& b);
    static std::string DisplayName(const std::string& b);
    static std::shared_ptr<AsyncLoadInfo> GetAsyncLoadInfo(std::type_index type,
                                                           const std::string& bundleName,
                                                           std::optional<std::string> assetName,
                                                           bool autoRelease, bool unloadAllLoadedObjects);
    static void Enqueue(std::shared_ptr<AsyncLoadInfo> info);
    static void RecycleAsyncLoadInfo(std::shared_ptr<AsyncLoadInfo> info);
    static void StartAsyncOpen(const std::string& name);
    static void BundleStageStep();
    static void AssetStageStep();
    static void EditorStageStep();
    static void Deliver(AsyncLoadInfo& info, const Asset& asset, const Assets& assets);
};

}  // namespace Framework::Asset
