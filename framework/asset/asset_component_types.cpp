/*
 * Binds each sprite and preload component type to a function that copies named fields out of a
 * FieldValues record into the component. Two templates carry the field sets that several types
 * share, and RegisterComponentTypes instantiates them once per type. Type names and field keys are
 * plain strings, so the compiler cannot notice when one no longer matches the scene data.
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
using Engine::FieldValues;

// T must have accessible bundle and multiLan members; a type lacking either fails to compile where
// it is registered.
template <class T>
void RegisterSingleBundle(const char* name) {
    ComponentTypes::Register<T>(name, [](T& c, const FieldValues& f) {
        f.Read("bundle", c.bundle);
        f.Read("multiLan", c.multiLan);
    });
}

template <class T>
void RegisterColumns(const char* name) {
    ComponentTypes::Register<T>(name, [](T& c, const FieldValues& f) {
        f.Read("multiLan", c.multiLan);
        f.Read("bundles", c.bundles);
        f.Read("assets", c.assets);
    });
}

}  // namespace

void RegisterComponentTypes() {
    RegisterSingleBundle<IntSpriteDictionary>("IntSpriteDictionary");
    RegisterSingleBundle<StringSpriteDictionary>("StringSpriteDictionary");
    RegisterColumns<StringSpriteList>("StringSpriteList");
    RegisterColumns<PreloadIntSpriteDictionary>("PreloadIntSpriteDictionary");
    RegisterColumns<PreloadIntSpriteList>("PreloadIntSpriteList");
    RegisterColumns<PreloadStringSpriteDictionary>("PreloadStringSpriteDictionary");
    RegisterColumns<PreloadStringSpriteList>("PreloadStringSpriteList");
    // Registered directly, because this function reads no multiLan field, which RegisterColumns
    // would require of the type.
    ComponentTypes::Register<PreloadAsset>("PreloadAsset", [](PreloadAsset& c, const FieldValues& f) {
        f.Read("bundles", c.bundles);
        f.Read("assets", c.assets);
    });
}

}  // namespace Framework::Asset
