#pragma once

#include <memory>
#include <string>

#include "engine/bundle/sprite.hpp"
#include "engine/component.hpp"
#include "framework/asset/asset_util.hpp"

namespace Framework::Asset {

// Sprites of a bundle by the numbers their names spell. When it wakes it builds its table from every sprite
// of `bundle` (the current language's bundle when `multiLan` is set); the bundle reference goes after the
// loader wrapper's auto-release delay, so nothing is released when it is destroyed.
class IntSpriteDictionary : public Engine::Component {
public:
    std::string bundle;
    bool multiLan = false;
    IntSpriteTable sprites;

    // Null for a missing key.
    std::shared_ptr<Engine::Sprite> GetSprite(std::int32_t key) const;

protected:
    void Awake() override;
};

}  // namespace Framework::Asset
