/*
 * Registers the sprite and preload components with the engine's ComponentTypes, pairing each type
 * name with its field names and the member pointers behind them. Two templates hold the field sets
 * that several types share, and RegisterComponentTypes applies them type by type.
 */
#include "framework/asset/asset_component_types.hpp"

#include "engine/bundle/component_types.hpp"
#include "framework/asset/int_sprite_dictionary.hpp"
#include "framework/asset/preload_asset.hpp"
#include "framework/asset/preload_int_sprite_dictionary.hpp"
#include "framework/asset/preload_int_sprite_list.hpp"
#include "framework/asset/preload_string_sprite_dictionary.hpp"
#include "framework/asset/preload_string_sprite_list.hpp"
#include "framework/asset/string_sprite_dictionary.hpp"
#include "framework/asset/string_sprite_list.hpp"

namespace Framework::Asset {

namespace {

using Engine::ComponentTypes;

using namespace Engine::Fields;

// T needs accessible members `bundle` and `multiLan`; a type lacking either fails to compile here.
template <class T>
void RegisterSingleBundle(const char* name) {
    ComponentTypes::Register<T>(name, {Value("bundle", &T::bundle), Value("multiLan", &T::multiLan)});
}

template <class T>
void RegisterColumns(const char* name) {
    ComponentTypes::Register<T>(
        name, {Value("multiLan", &T::multiLan), Value("bundles", &T::bundles), Value("assets", &T::assets)});
}

}  // namespace

// The quoted names are what scene data refers to, so renaming a C++ class or member must leave its
// string unchanged.
void RegisterComponentTypes() {
    RegisterSingleBundle<IntSpriteDictionary>("IntSpriteDictionary");
    RegisterSingleBundle<StringSpriteDictionary>("StringSpriteDictionary");
    RegisterColumns<StringSpriteList>("StringSpriteList");
    RegisterColumns<PreloadIntSpriteDictionary>("PreloadIntSpriteDictionary");
    RegisterColumns<PreloadIntSpriteList>("PreloadIntSpriteList");
    RegisterColumns<PreloadStringSpriteDictionary>("PreloadStringSpriteDictionary");
    RegisterColumns<PreloadStringSpriteList>("PreloadStringSpriteList");
    // Listed by hand because its field set has no "multiLan", which RegisterColumns would add.
    ComponentTypes::Register<PreloadAsset>(
        "PreloadAsset", {Value("bundles", &PreloadAsset::bundles), Value("assets", &PreloadAsset::assets)});
}

}  // namespace Framework::Asset
