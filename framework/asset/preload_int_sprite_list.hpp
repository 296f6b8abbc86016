#pragma once

#include <cstdint>

#include "framework/asset/preload_sprite_list.hpp"

namespace Framework::Asset {

// Sprites of the Preload store named by number.
class PreloadIntSpriteList : public PreloadSpriteList<std::int32_t> {};

}  // namespace Framework::Asset
