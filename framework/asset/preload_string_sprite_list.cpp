/*
 * Copies sprites from the Preload store into a list on waking and serves them by position.
 */
#include "framework/asset/preload_string_sprite_list.hpp"

#include "framework/asset/asset_util.hpp"
#include "framework/asset/preload.hpp"
#include "framework/core/safe.hpp"

namespace Framework::Asset {

void PreloadStringSpriteList::Awake() {
    sprites = {};
    sprites.reserve(assets.size());
    const auto owners = AssetUtil::ColumnBundles(bundles, assets.size());
    for (std::size_t i = 0; i < assets.size(); ++i) {
        // A missing sprite is pushed as null and not skipped, so index i here stays index i of
        // `assets`.
        sprites.push_back(multiLan ? Preload::GetMultiLanSprite(owners[i], assets[i])
                                   : Preload::GetSprite(owners[i], assets[i]));
    }
}

std::shared_ptr<Engine::Sprite> PreloadStringSpriteList::GetSprite(int index) const {
    return Safe::Get(&sprites, index);
}

}  // namespace Framework::Asset
