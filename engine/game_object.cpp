/*
 * Builds and reshapes the tree of game objects. A parent owns its children and components, a scene
 * owns its roots, and the links back up are raw pointers, so reparenting and reordering work by
 * moving ownership. Whether an object is active in the hierarchy follows from its own flag and its
 * parent's state; a change runs down the tree and activates or deactivates components on the way.
 * Callbacks in that walk may destroy objects, so it checks by id that it may go on.
 */
#include "engine/game_object.hpp"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "engine/player.hpp"
#include "engine/scene.hpp"
#include "engine/world.hpp"

namespace Engine {
namespace {
// For calls that cannot go on without a world. Attach, UpdateActiveInHierarchy and FindByName test
// for a player themselves instead of throwing.
World& CurrentWorld() {
    auto* player = Player::Current();
    if (!player) throw std::logic_error("game objects need a running player");
    return player->world();
}
}  // namespace

GameObject* GameObject::Create(std::string name, GameObject* parent) {
    // A child needs no running player, as scene and active state come from the parent. Under an
    // inactive parent it starts inactive, so Attach does not activate its components yet.
    if (parent) {
        auto owned = std::unique_ptr<GameObject>(new GameObject());
        GameObject* raw = owned.get();
        raw->name = std::move(name);
        raw->_parent = parent;
        raw->_scene = parent->_scene;
        raw->_activeInHierarchy = parent->_activeInHierarchy;
        parent->_children.push_back(std::move(owned));
        return raw;
    }
    World& world = CurrentWorld();
    Scene* scene = world.activeScene();
    return CreateIn(scene ? *scene : world.persistentScene(), std::move(name));
}

GameObject* GameObject::CreateIn(Scene& scene, std::string name) {
    auto owned = std::unique_ptr<GameObject>(new GameObject());
    GameObject* raw = owned.get();
    raw->name = std::move(name);
    // The raw pointer is taken beforehand because owned is empty after the move.
    scene.AdoptRoot(std::move(owned));
    return raw;
}

GameObject::~GameObject() {
    // Children and components go before the object itself.
    _children.clear();
    _components.clear();
}

void GameObject::Attach(std::unique_ptr<Component> component) {
    if (IsDestroyed()) throw std::logic_error("cannot add a component to destroyed object '" + name + "'");
    Component& c = *component;
    // The owner and name are set before registration and activation, so code run by those finds
    // them in place.
    c._gameObject = this;
    if (c.name.empty()) c.name = name;
    _components.push_back(std::move(component));
    if (auto* player = Player::Current()) player->world().RegisterComponent(c);
    // Last, once the component is owned and registered. On an inactive object this is left to
    // UpdateActiveInHierarchy when the object becomes active.
    if (_activeInHierarchy) World::Activate(c);
}

void GameObject::SetActive(bool value) {
    if (_activeSelf == value) return;
    _activeSelf = value;
    // A root counts as having an active parent. Under an inactive parent, SetActive(true) stores
    // the flag, but the result stays false and the walk ends at once.
    UpdateActiveInHierarchy(_parent ? _parent->_activeInHierarchy : true);
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
    const bool now = parentActive && _activeSelf;
    // Descendants depend on the parent only through this value, so an unchanged result means
    // nothing below can change either.
    if (now == _activeInHierarchy) return;
    // Stored before any callback runs, so a component or child added by one takes the new state.
    _activeInHierarchy = now;
    // Index loops: a callback may add components or children. A callback may also destroy this
    // object (or free it at once): then the walk stops.
    const ObjectId self = GetObjectId();
    for (std::size_t i = 0; i < _components.size(); ++i) {
        Component& c = *_components[i];
        if (c.IsDestroyed()) continue;
        // Read before the callback, which may free the component; its routines can still be
        // stopped by id.
        const ObjectId id = c.GetObjectId();
        if (now) {
            World::Activate(c);
        } else {
            World::Deactivate(c);
            if (auto* player = Player::Current()) player->world().routines().StopAllOf(id);
        }
        // The test uses the saved id because this object may already be freed, and the loop
        // condition would then read a dead vector.
        if (!ObjectRegistry::IsAlive(self)) return;
    }
    for (std::size_t i = 0; i < _children.size(); ++i) {
        _children[i]->UpdateActiveInHierarchy(now);
        if (!ObjectRegistry::IsAlive(self)) return;
    }
}

GameObject* GameObject::root() {
    GameObject* g = this;
    while (g->_parent) g = g->_parent;
    return g;
}

// A snapshot in sibling order. Unlike Find, it does not leave out children marked destroyed.
std::vector<GameObject*> GameObject::children() const {
    std::vector<GameObject*> out;
    out.reserve(_children.size());
    for (auto& c : _children) out.push_back(c.get());
    return out;
}

GameObject* GameObject::GetChild(int index) const {
    if (index < 0 || index >= static_cast<int>(_children.size())) return nullptr;
    return _children[index].get();
}

void GameObject::SetScene(Scene* scene) {
    _scene = scene;
    // Each object keeps its own scene pointer, so the whole subtree has to be updated.
    for (auto& c : _children) c->SetScene(scene);
}

void GameObject::SetParent(GameObject* newParent) {
    if (newParent == _parent) return;
    // Meeting this object on the way up would mean a cycle of objects owning each other. The check
    // comes before any move, so a throw leaves the tree as it was.
    for (GameObject* g = newParent; g; g = g->_parent)
        if (g == this) throw std::invalid_argument("an object cannot become its own descendant");
    std::unique_ptr<GameObject> owned;
    if (_parent) {
        auto& siblings = _parent->_children;
        auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; });
        // Ownership is taken out first; erasing the slot while it still held the object would
        // delete it.
        owned = std::move(*it);
        siblings.erase(it);
    } else if (_scene) {
        owned = _scene->ReleaseRoot(this);
    }
    if (!owned) return;
    _parent = newParent;
    if (newParent) {
        SetScene(newParent->_scene);
        newParent->_children.push_back(std::move(owned));
        // Runs after the object is linked in, so callbacks see it in its new place.
        UpdateActiveInHierarchy(newParent->_activeInHierarchy);
    } else {
        // A detached child becomes a root of the scene it was in, or of the persistent scene when
        // it has none.
        Scene* scene = _scene;
        if (!scene) scene = &CurrentWorld().persistentScene();
        scene->AdoptRoot(std::move(owned));
        UpdateActiveInHierarchy(true);
    }
}

int GameObject::GetSiblingIndex() const {
    if (!_parent) return 0;
    const auto& siblings = _parent->_children;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; });
    return static_cast<int>(it - siblings.begin());
}

void GameObject::SetSiblingIndex(int index) {
    if (!_parent) return;
    auto& siblings = _parent->_children;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; });
    std::unique_ptr<GameObject> owned = std::move(*it);
    siblings.erase(it);
    // Clamped against the list without this object, so the index is the final place: in [x, y, z],
    // moving x to 1 gives [y, x, z], and 9 puts it last.
    const auto at = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + at, std::move(owned));
}

GameObject* GameObject::Find(const std::string& path) const {
    const GameObject* node = this;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        // Empty parts are skipped, so "/a//b" means the same as "a/b", and an empty path gives
        // this object itself.
        if (part.empty()) continue;
        const GameObject* next = nullptr;
        for (auto& c : node->_children)
            if (!c->IsDestroyed() && c->name == part) {
                next = c.get();
                break;
            }
        // The search does not go back: if the first child named "a" has no "b", a second "a" is
        // not tried for "a/b".
        if (!next) return nullptr;
        node = next;
    }
    return const_cast<GameObject*>(node);
}

GameObject* GameObject::FindByName(const std::string& name) {
    auto* player = Player::Current();
    if (!player) return nullptr;
    World& world = player->world();
    auto search = [&](const Scene& scene) -> GameObject* {
        for (auto* g : scene.GetAllGameObjects())
            if (g->activeInHierarchy() && g->name == name) return g;
        return nullptr;
    };
    for (auto& scene : world.scenes())
        if (auto* g = search(*scene)) return g;
    // The persistent scene comes last, so an active object of that name in another scene wins.
    return search(world.persistentScene());
}

}  // namespace Engine
