/*
 * Builds a name-keyed sprite table once on waking, so changing `bundle`, `multiLan` or the
 * language afterwards has no effect on lookups.
 */
#include "framework/asset/string_sprite_dictionary.hpp"

#include "framework/core/safe.hpp"

namespace Framework::Asset {

void StringSpriteDictionary::Awake() {
    sprites =
        multiLan ? AssetUtil::GetAllMultiLanStringSprite(bundle) : AssetUtil::GetAllStringSprite(bundle);
}

std::shared_ptr<Engine::Sprite> StringSpriteDictionary::GetSprite(const std::string& key) const {
    return Safe::Get(&sprites, key);
}

}  // namespace Framework::Asset
