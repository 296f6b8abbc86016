/*
 * Loads sprites one by one on waking and records the bundle behind each load, so that destruction
 * can unload the same set.
 */
#include "framework/asset/string_sprite_list.hpp"

#include "engine/bundle/sprite.hpp"
#include "framework/asset/asset_loader_wrapper.hpp"
#include "framework/asset/asset_util.hpp"
#include "framework/core/safe.hpp"
#include "framework/locale/language_manager.hpp"

namespace Framework::Asset {

void StringSpriteList::Awake() {
    sprites = {};
    sprites.reserve(assets.size());
    const auto owners = AssetUtil::ColumnBundles(bundles, assets.size());
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const std::string& bundle = owners[i];
        sprites.push_back(
            multiLan
                ? AssetLoaderWrapper::LoadMultiLanguageAsset<Engine::Sprite>(bundle, assets[i], false, true)
                : AssetLoaderWrapper::LoadAsset<Engine::Sprite>(bundle, assets[i], false, true));
        // Added once per entry, not once per bundle: three assets from one bundle give three
        // entries and three unloads. The name is resolved right after the load, under the same
        // language.
        if (!bundle.empty()) _held.push_back(multiLan ? AssetUtil::MultiLanName(bundle) : bundle);
    }
}

void StringSpriteList::OnDestroy() {
    for (const std::string& bundle : _held) AssetLoaderWrapper::Unload(bundle, true);
    _held.clear();
}

std::shared_ptr<Engine::Sprite> StringSpriteList::GetSprite(int index) const {
    return Safe::Get(&sprites, index);
}

}  // namespace Framework::Asset
