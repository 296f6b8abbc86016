#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/sprite.hpp"
#include "engine/component.hpp"
#include "framework/asset/asset_util.hpp"

namespace Framework::Asset {

// Sprites by number, taken from the Preload store when it wakes (entry i of `assets` from its
// bundle by the column rule of AssetUtil::ColumnBundle; multi-language tables when `multiLan` is
// set). The game code fills the store first: entries whose table or sprite is missing are null.
class PreloadIntSpriteDictionary : public Engine::Component {
public:
    bool multiLan = false;
    std::vector<std::string> bundles;
    std::vector<std::int32_t> assets;
    IntSpriteTable sprites;

    std::shared_ptr<Engine::Sprite> GetSprite(std::int32_t key) const;

protected:
    void Awake() override;
};

}  // namespace Framework::Asset
