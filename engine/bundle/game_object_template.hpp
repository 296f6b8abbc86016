#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/bundle/asset_type.hpp"
#include "engine/bundle/object_template.hpp"
#include "engine/object.hpp"

namespace Engine {

class Scene;

// A scene-object template (the engine's prefab): an object tree to instantiate.
class GameObjectTemplate final : public Object {
public:
    static constexpr AssetType kType = AssetType::GameObject;

    // Null with a reason in `error` when the bytes are not a valid object tree.
    static std::shared_ptr<GameObjectTemplate> Decode(std::span<const std::uint8_t> bytes,
                                                      std::string* error = nullptr);

    explicit GameObjectTemplate(ObjectTemplate root) : _root(std::move(root)) { name = _root.name; }

    const ObjectTemplate& root() const { return _root; }
    // See ObjectTemplate::Instantiate.
    GameObject* Instantiate(GameObject* parent = nullptr) const { return _root.Instantiate(parent); }

private:
    ObjectTemplate _root;
};

// The content of a scene in a scene bundle: its root objects.
class SceneDescription {
public:
    static std::shared_ptr<const SceneDescription> Decode(std::span<const std::uint8_t> bytes,
                                                          std::string* error = nullptr);

    explicit SceneDescription(std::vector<ObjectTemplate> roots) : _roots(std::move(roots)) {}
    const std::vector<ObjectTemplate>& roots() const { return _roots; }
    void Build(Scene& scene) const { ObjectTemplate::InstantiateAll(_roots, scene); }

private:
    std::vector<ObjectTemplate> _roots;
};

}  // namespace Engine
