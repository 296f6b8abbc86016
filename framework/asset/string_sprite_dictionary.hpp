#pragma once

#include <memory>
#include <string>

#include "engine/bundle/sprite.hpp"
#include "engine/component.hpp"
#include "framework/asset/asset_util.hpp"

namespace Framework::Asset {

// Sprites of a bundle by name. When it wakes it builds its table from every sprite of `bundle` (the
// current language's bundle when `multiLan` is set); the bundle reference goes after the loader
// wrapper's auto-release delay, so nothing is released when it is destroyed.
class StringSpriteDictionary : public Engine::Component {
public:
    std::string bundle;
    bool multiLan = false;
    StringSpriteTable sprites;

    // Null for a missing key or an empty one.
    std::shared_ptr<Engine::Sprite> GetSprite(const std::string& key) const;

protected:
    void Awake() override;
};

}  // namespace Framework::Asset
