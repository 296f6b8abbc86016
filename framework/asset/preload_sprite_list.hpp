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

// A list of sprites in the order of `assets`, taken from the Preload store when it wakes (entry i of
// `assets` from its bundle by the column rule of AssetUtil::ColumnBundle; multi-language tables when
// `multiLan` is set). The game code fills the store first: entries whose table or sprite is missing
// are null. `Key` is the kind of sprite name: numbers or texts.
template <class Key>
class PreloadSpriteList : public Engine::Component {
public:
    bool multiLan = false;
    std::vector<std::string> bundles;
    std::vector<Key> assets;
    std::vector<std::shared_ptr<Engine::Sprite>> sprites;

    std::shared_ptr<Engine::Sprite> GetSprite(int index) const { return Safe::Get(&sprites, index); }

protected:
    void Awake() override {
        sprites = {};
        sprites.reserve(assets.size());
        const auto owners = AssetUtil::ColumnBundles(bundles, assets.size());
        for (std::size_t i = 0; i < assets.size(); ++i) {
            sprites.push_back(multiLan ? Preload::GetMultiLanSprite(owners[i], assets[i])
                                       : Preload::GetSprite(owners[i], assets[i]));
        }
    }
};

}  // namespace Framework::Asset
