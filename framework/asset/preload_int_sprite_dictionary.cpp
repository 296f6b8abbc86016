/*
 * Fills a number-keyed table from the Preload store on waking and answers lookups from that copy,
 * so tables loaded into the store later do not show up here.
 */
#include "framework/asset/preload_int_sprite_dictionary.hpp"

#include "framework/asset/asset_util.hpp"
#include "framework/asset/preload.hpp"
#include "framework/core/safe.hpp"

namespace Framework::Asset {

void PreloadIntSpriteDictionary::Awake() {
    sprites = {};
    sprites.reserve(assets.size());
    const auto owners = AssetUtil::ColumnBundles(bundles, assets.size());
    // A sprite that is not found is stored as null and still claims its key, so a later duplicate
    // of that key cannot fill it.
    for (std::size_t i = 0; i < assets.size(); ++i) {
        // A key listed twice keeps its first sprite.
        sprites.emplace(assets[i], multiLan ? Preload::GetMultiLanSprite(owners[i], assets[i])
                                            : Preload::GetSprite(owners[i], assets[i]));
    }
}

std::shared_ptr<Engine::Sprite> PreloadIntSpriteDictionary::GetSprite(std::int32_t key) const {
    return Safe::Get(&sprites, key);
}

}  // namespace Framework::Asset
