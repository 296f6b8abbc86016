#pragma once

namespace Framework::Asset {

// Makes the sprite components available to templates and scene descriptions under their type
// names ("IntSpriteDictionary", "PreloadAsset", ...), with their fields as the scene data names
// them ("bundle", "bundles", "assets", "multiLan"). Registering again replaces the registrations.
void RegisterComponentTypes();

}  // namespace Framework::Asset
