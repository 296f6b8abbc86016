#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/sprite.hpp"
#include "engine/component.hpp"
#include "framework/asset/asset_util.hpp"
#include "framework/asset/preload.hpp"
#include "framework/core/safe.hpp"

namespace Framework::Asset {

// Sprites by key, taken from the Preload store when it wakes (entry i of `assets` from its bundle by
// the column rule of AssetUtil::ColumnBundle; multi-language tables when `multiLan` is set). The game
// code fills the store first: entries whose table or sprite is missing are null.
template <class Key, class Table>
class PreloadSpriteDictionary : public Engine::Component {
public:
    bool multiLan = false;
    std::vector<std::string> bundles;
    std::vector<Key> assets;
    Table sprites;

    std::shared_ptr<Engine::Sprite> GetSprite(const Key& key) const { return Safe::Get(&sprites, key); }

protected:
    void Awake() override {
        sprites = {};
        sprites.reserve(assets.size());
        const auto owners = AssetUtil::ColumnBundles(bundles, assets.size());
        for (std::size_t i = 0; i < assets.size(); ++i) {
            // A key listed twice keeps its first sprite.
            sprites.emplace(assets[i], multiLan ? Preload::GetMultiLanSprite(owners[i], assets[i])
                                                : Preload::GetSprite(owners[i], assets[i]));
        }
    }
};

}  // namespace Framework::Asset
