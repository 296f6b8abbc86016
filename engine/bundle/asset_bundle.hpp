#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/bundle/asset_bundle_requests.hpp"
#include "engine/bundle/asset_type.hpp"
#include "engine/connection.hpp"
#include "engine/object.hpp"

namespace Engine {

class BundleArchive;
class SceneDescription;
class Texture2D;

// An open bundle file (see BundleArchive for the format). Assets load on demand and stay loaded:
// a second load answers the same object. Loaded assets are shared: whoever holds one keeps it
// alive. When the bundle is unloaded with unloadAllLoadedObjects its objects are destroyed (their
// handles answer null and IsDestroyed() turns true, while shared owners keep valid memory);
// without it they stay loaded until nothing outside the engine holds them and "unload unused
// assets" (Resources::UnloadUnusedAssets) runs. Scene paths of an open bundle can be loaded through
// SceneManager, by path or by scene name. Two bundles with the same name cannot be open at once.
// Failures answer null and write a warning to the engine log. Main thread only.
class AssetBundle final : public Object, public std::enable_shared_from_this<AssetBundle> {
    struct Key {
        explicit Key() = default;
    };

public:
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path, std::uint64_t offset = 0);
    // Opens the bundle at the start of a later frame.
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path,
                                                                       std::uint64_t offset = 0);
    static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();
    static void UnloadAllAssetBundles(bool unloadAllObjects);
    // Releases every loaded asset that nothing outside the engine holds; Resources::UnloadUnusedAssets
    // calls it once a bundle has been opened.
    static void UnloadUnusedAssets();
    // Assets the engine keeps loaded: those of open bundles and those left by bundles unloaded
    // without their objects.
    static std::size_t LoadedAssetCount();

    AssetBundle(Key, std::string path, std::unique_ptr<BundleArchive> archive);
    ~AssetBundle() override;

    bool isLoaded() const { return _archive != nullptr; }
    const std::string& path() const { return _path; }
    // True when the bundle holds assets but no scenes.
    bool isStreamedSceneAssetBundle() const;
    bool Contains(const std::string& assetName) const;
    std::vector<std::string> GetAllAssetNames() const;
    std::vector<std::string> GetAllScenePaths() const;

    // The asset of that name whose kind matches `type` (AssetType::Object: any). Null when there is
    // none; null with a warning when its data is damaged or the bundle has been unloaded.
    std::shared_ptr<Object> LoadAsset(const std::string& assetName, AssetType type = AssetType::Object);
    template <class T>
    std::shared_ptr<T> LoadAsset(const std::string& assetName) {
        return std::static_pointer_cast<T>(LoadAsset(assetName, T::kType));
    }
    // Every asset whose kind matches `type`, in bundle order; damaged ones are left out with a warning.
    std::vector<std::shared_ptr<Object>> LoadAllAssets(AssetType type = AssetType::Object);
    template <class T>
    std::vector<std::shared_ptr<T>> LoadAllAssets() {
        std::vector<std::shared_ptr<T>> out;
        for (auto& asset : LoadAllAssets(T::kType))
            out.push_back(std::static_pointer_cast<T>(std::move(asset)));
        return out;
    }
    // Complete at the start of a later frame.
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(const std::string& assetName,
                                                       AssetType type = AssetType::Object);
    std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync(AssetType type = AssetType::Object);

    // Closes the bundle: its scenes leave SceneManager and it leaves the loaded list. With
    // `unloadAllLoadedObjects` its loaded objects are destroyed. A second call does nothing.
    void Unload(bool unloadAllLoadedObjects);

private:
    void Register();
    std::shared_ptr<Object> LoadIndex(std::size_t index);
    std::shared_ptr<Object> Decode(std::size_t index, std::string& error);
    std::shared_ptr<Texture2D> TextureOf(const std::string& entry, std::string& error);
    std::shared_ptr<const SceneDescription> SceneOf(const std::string& pathOrName);
    bool ReleaseUnused();

    std::string _path;
    std::unique_ptr<BundleArchive> _archive;
    std::unordered_map<std::string, std::vector<std::size_t>> _byName;
    std::vector<std::shared_ptr<Object>> _loaded;                         // by asset index
    std::unordered_map<std::string, std::weak_ptr<Texture2D>> _textures;  // by entry, shared by sprites
    std::unordered_map<std::string, std::shared_ptr<const SceneDescription>> _scenes;  // parsed on first use
    Connection _sceneSource;
};

}  // namespace Engine
