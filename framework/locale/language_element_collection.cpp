/*
 * Loads a list of localized pictures at wake-up and gives back their bundles at destruction. A
 * picture keeps the position of its bundle name, while the names held for release form a separate
 * list that skips empty ones.
 */
#include "framework/locale/language_element_collection.hpp"

#include "framework/asset/asset_loader_wrapper.hpp"
#include "framework/asset/asset_util.hpp"
#include "framework/core/safe.hpp"

namespace Framework::Locale {

using Framework::Asset::AssetLoaderWrapper;
using Framework::Asset::AssetUtil;

void LanguageElementCollection::Awake() {
    if (bundleNames.empty()) return;
    _sprites.reserve(bundleNames.size());
    for (std::size_t i = 0; i < bundleNames.size(); ++i) {
        const std::string& bundle = bundleNames[i];
        // With 3 bundles and 2 assets, index 2 asks for an empty asset name, so the positions
        // still line up.
        const std::string asset = i < assetNames.size() ? assetNames[i] : std::string();
        _sprites.push_back(
            AssetLoaderWrapper::LoadMultiLanguageAsset<Engine::Sprite>(bundle, asset, false, false));
        // A bundle named twice is recorded twice, so each load has its own Unload.
        if (!bundle.empty()) _held.push_back(AssetUtil::MultiLanName(bundle));
    }
}

void LanguageElementCollection::OnDestroy() {
    for (const std::string& bundle : _held) AssetLoaderWrapper::Unload(bundle, true);
    _held.clear();
}

std::shared_ptr<Engine::Sprite> LanguageElementCollection::GetSprite(int index) const {
    return Safe::Get(&_sprites, index);
}

}  // namespace Framework::Locale
