#pragma once

#include <string>

#include "framework/asset/preload_sprite_dictionary.hpp"

namespace Framework::Asset {

// Sprites of the Preload store by name.
class PreloadStringSpriteDictionary : public PreloadSpriteDictionary<std::string, StringSpriteTable> {};

}  // namespace Framework::Asset
