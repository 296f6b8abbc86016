/*
 * Fills its sprite table from one bundle in Awake, plain or multi-language, so GetSprite depends
 * on Awake having run.
 */
#include "framework/asset/int_sprite_dictionary.hpp"

#include "framework/core/safe.hpp"

namespace Framework::Asset {

void IntSpriteDictionary::Awake() {
    sprites = multiLan ? AssetUtil::GetAllMultiLanIntSprite(bundle) : AssetUtil::GetAllIntSprite(bundle);
}

std::shared_ptr<Engine::Sprite> IntSpriteDictionary::GetSprite(std::int32_t key) const {
    return Safe::Get(&sprites, key);
}

}  // namespace Framework::Asset
