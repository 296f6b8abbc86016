#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundle/field_values.hpp"

namespace Engine {

class GameObject;
class Scene;

struct ComponentTemplate {
    std::string type;  // a name registered with ComponentTypes
    bool enabled = true;
    FieldValues fields;
};

// One object of a template or scene description and its subtree, in the JSON form
//   {"name": "Panel", "active": true, "tag": "", "layer": 0,
//    "components": [{"type": "Label", "enabled": true, "fields": {"text": "Hello"}}],
//    "children": [ ...objects... ]}
// where only "name" is required.
struct ObjectTemplate {
    std::string name;
    bool active = true;
    std::string tag;
    int layer = 0;
    std::vector<ComponentTemplate> components;
    std::vector<ObjectTemplate> children;

    // Trees nest at most this deep.
    static constexpr int kMaxDepth = 64;

    static std::optional<ObjectTemplate> Parse(std::string_view json, std::string* error = nullptr);
    // A scene description: {"objects": [ ...objects... ]}, the scene's root objects in order.
    static std::optional<std::vector<ObjectTemplate>> ParseScene(std::string_view json,
                                                                 std::string* error = nullptr);

    // Creates the tree under `parent` (null: a root of the active scene). Every object is built with
    // its components and fields first; then the tree is activated, so components wake as usual,
    // each one seeing its whole tree. A component type that is not registered is skipped with a
    // warning on the engine log.
    GameObject* Instantiate(GameObject* parent = nullptr) const;
    // Creates the roots in `scene`, then activates them in order.
    static std::vector<GameObject*> InstantiateAll(const std::vector<ObjectTemplate>& roots, Scene& scene);
};

}  // namespace Engine
