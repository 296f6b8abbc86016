#pragma once

#include <cstdint>

#include "framework/asset/preload_sprite_dictionary.hpp"

namespace Framework::Asset {

// Sprites of the Preload store by number.
class PreloadIntSpriteDictionary : public PreloadSpriteDictionary<std::int32_t, IntSpriteTable> {};

}  // namespace Framework::Asset
