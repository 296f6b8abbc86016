/*
 * Queues a load for each named bundle on waking and notes the bundle in `_held`, which is the list
 * that destruction walks to unload them.
 */
#include "framework/asset/preload_asset.hpp"

#include "framework/asset/asset_loader_wrapper.hpp"

namespace Framework::Asset {

void PreloadAsset::Awake() {
    for (std::size_t i = 0; i < bundles.size(); ++i) {
        if (bundles[i].empty()) continue;
        // A shorter `assets` list is allowed: the bundles past its end load with an empty asset
        // name.
        const std::string asset = i < assets.size() ? assets[i] : std::string();
        AssetLoaderWrapper::LoadAssetAsyncOfType(typeid(Engine::Object), bundles[i], {}, asset, false, false,
                                                 AssetLoaderWrapper::AssetCallback{});
        _held.push_back(bundles[i]);
    }
}

void PreloadAsset::OnDestroy() {
    for (const std::string& bundle : _held) AssetLoaderWrapper::Unload(bundle, true);
    _held.clear();
}

}  // namespace Framework::Asset
