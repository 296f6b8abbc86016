#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/sprite.hpp"
#include "engine/component.hpp"
#include "framework/asset/asset_util.hpp"

namespace Framework::Asset {

// Sprites by name, taken from the Preload store when it wakes (entry i of `assets` from its
// bundle by the column rule of AssetUtil::ColumnBundle; multi-language tables when `multiLan` is
// set). The game code fills the store first: entries whose table or sprite is missing are null.
class PreloadStringSpriteDictionary : public Engine::Component {
public:
    bool multiLan = false;
    std::vector<std::string> bundles;
    std::vector<std::string> assets;
    StringSpriteTable sprites;

    std::shared_ptr<Engine::Sprite> GetSprite(const std::string& key) const;

protected:
    void Awake() override;
};

}  // namespace Framework::Asset
