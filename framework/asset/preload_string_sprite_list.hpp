#pragma once

#include <string>

#include "framework/asset/preload_sprite_list.hpp"

namespace Framework::Asset {

// Sprites of the Preload store named by text.
class PreloadStringSpriteList : public PreloadSpriteList<std::string> {};

}  // namespace Framework::Asset
