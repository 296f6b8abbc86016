#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/bundle/sprite.hpp"
#include "engine/component.hpp"

namespace Framework::Asset {

// A list of sprites in the order of `assets`, taken from the Preload store when it wakes (entry i of `assets`
// from its bundle by the column rule of AssetUtil::ColumnBundle; multi-language tables when `multiLan` is
// set). The game code fills the store first: entries whose table or sprite is missing are null.
class PreloadIntSpriteList : public Engine::Component {
public:
    bool multiLan = false;
    std::vector<std::string> bundles;
    std::vector<std::int32_t> assets;
    std::vector<std::shared_ptr<Engine::Sprite>> sprites;

    std::shared_ptr<Engine::Sprite> GetSprite(int index) const;

protected:
    void Awake() override;
};

}  // namespace Framework::Asset
