#include "engine/world.hpp"

#include <algorithm>

#include "engine/component.hpp"
#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/scene.hpp"

namespace Engine {
namespace {
template <class F>
void Guarded(F&& call) {
    try {
        call();
    } catch (...) {
        Debug::LogException(std::current_exception());
    }
}

// How many OnDisable/OnDestroy calls are running: inside one, objects are not freed at once.
int destroyCallbackDepth = 0;

void ForEachInSubtree(GameObject& root, const std::function<void(GameObject&)>& visit) {
    visit(root);
    for (auto* child : root.children()) ForEachInSubtree(*child, visit);
}

}  // namespace

void World::MarkComponentDestroyed(Component& component) {
    if (component.IsDestroyed()) return;
    component._destroyed = true;
    ObjectRegistry::Retire(component.GetObjectId());
}

// Handles of the whole subtree answer null from here on.
void World::MarkSubtreeDestroyed(GameObject& root) {
    ForEachInSubtree(root, [](GameObject& g) {
        if (!g._destroyed) {
            g._destroyed = true;
            ObjectRegistry::Retire(g.GetObjectId());
        }
        for (auto& c : g._components) MarkComponentDestroyed(*c);
    });
}

namespace {
bool HasDestroyedAncestor(const GameObject& object) {
    for (auto* p = object.parent(); p; p = p->parent())
        if (p->IsDestroyed()) return true;
    return false;
}
}  // namespace

World::World() : _persistent(std::make_unique<Scene>("DontDestroyOnLoad", "", -1)) {}

World::~World() { Shutdown(); }

void World::Shutdown() {
    _routines.StopAll();
    // Objects destroyed earlier in this frame still get their callbacks.
    ProcessDestroyed();
    // Scene objects go first, with their OnDisable/OnDestroy calls, then the persistent scene. The
    // roots are held by handle: a callback may free another root at once.
    auto destroyRoots = [this](const Scene& scene) {
        std::vector<Handle<GameObject>> roots;
        for (auto* root : scene.GetRootGameObjects()) roots.emplace_back(root);
        for (auto& root : roots)
            if (auto* object = root.Get()) DestroyImmediate(*object);
    };
    for (std::size_t i = 0; i < _scenes.size(); ++i) destroyRoots(*_scenes[i]);
    destroyRoots(*_persistent);
    // What the callbacks destroyed meanwhile.
    ProcessDestroyed();
}

Scene* World::activeScene() { return _scenes.empty() ? nullptr : _scenes.back().get(); }

Scene& World::ReplaceScenes(std::unique_ptr<Scene> scene) {
    auto old = std::move(_scenes);
    _scenes.clear();
    // The new scene is active before the old objects' callbacks run: what they create goes there,
    // not into the persistent scene.
    Scene& added = *scene;
    _scenes.push_back(std::move(scene));
    for (auto& unloaded : old) {
        for (auto* root : unloaded->GetRootGameObjects()) {
            MarkSubtreeDestroyed(*root);
            ForEachInSubtree(*root, [](GameObject& g) {
                for (auto& c : g._components) RunDestroyCallbacks(*c);
            });
        }
        unloaded->_loaded = false;
        _unloadedScenes.push_back(std::move(unloaded));
    }
    return added;
}

void World::RegisterComponent(Component& component) {
    _components.push_back(Entry{&component, component.GetObjectId()});
    ++_pendingStarts;
    _startDue = true;
}

void World::MarkDestroyed(Object& object) {
    object._destroyed = true;
    ObjectRegistry::Retire(object.GetObjectId());
}

void World::Destroy(Object& object) {
    if (object._destroyed) return;
    if (auto* go = dynamic_cast<GameObject*>(&object)) {
        // Handles answer null at once; callbacks and freeing wait for the end of the frame.
        MarkSubtreeDestroyed(*go);
        _pendingDestroy.push_back(go);
    } else if (auto* component = dynamic_cast<Component*>(&object)) {
        MarkComponentDestroyed(*component);
        _pendingDestroy.push_back(component);
    } else {
        MarkDestroyed(object);
    }
}

void World::DestroyImmediate(Object& object) {
    // An object already destroyed is freed by whoever destroyed it (the end-of-frame queue, a scene
    // unload, an ancestor's teardown in progress): only its callbacks still due run here, so a
    // callback cannot free a sibling from under the loop that is calling it.
    if (object._destroyed) {
        if (auto* go = dynamic_cast<GameObject*>(&object)) {
            ForEachInSubtree(*go, [](GameObject& g) {
                for (std::size_t i = 0; i < g._components.size(); ++i) RunDestroyCallbacks(*g._components[i]);
            });
        } else if (auto* component = dynamic_cast<Component*>(&object)) {
            RunDestroyCallbacks(*component);
        }
        return;
    }
    if (destroyCallbackDepth > 0 && (dynamic_cast<GameObject*>(&object) || dynamic_cast<Component*>(&object))) {
        // Called from a destruction callback, whose teardown may still be walking this object or
        // its children: it is destroyed and its callbacks run now, and the end-of-frame pass frees it.
        Destroy(object);
        DestroyImmediate(object);
        return;
    }
    if (auto* go = dynamic_cast<GameObject*>(&object)) {
        MarkSubtreeDestroyed(*go);
        DestroyNow(*go);
    } else if (auto* component = dynamic_cast<Component*>(&object)) {
        MarkComponentDestroyed(*component);
        DestroyNow(*component);
    } else {
        MarkDestroyed(object);
    }
}

void World::RunDestroyCallbacks(Component& component) {
    if (component._destroyCalled) return;
    component._destroyCalled = true;
    ++destroyCallbackDepth;
    struct Leave {
        ~Leave() { --destroyCallbackDepth; }
    } leave;
    if (component._onEnableCalled) {
        component._onEnableCalled = false;
        Guarded([&] { component.OnDisable(); });
    }
    if (auto* player = Player::Current()) player->world().routines().StopAllOf(component.GetObjectId());
    if (component._awoken) Guarded([&] { component.OnDestroy(); });
}

void World::RemovePendingInside(GameObject& subtree) {
    auto inside = [&](Object* pending) {
        if (!pending) return false;
        GameObject* go = dynamic_cast<GameObject*>(pending);
        if (!go) go = static_cast<Component*>(pending)->gameObject();
        for (GameObject* g = go; g; g = g->parent())
            if (g == &subtree) return true;
        return false;
    };
    std::erase_if(_pendingDestroy, inside);
    std::replace_if(_destroyBatch.begin(), _destroyBatch.end(), inside, static_cast<Object*>(nullptr));
}

void World::DestroyNow(GameObject& object) {
    ForEachInSubtree(object, [](GameObject& g) {
        for (auto& c : g._components) RunDestroyCallbacks(*c);
    });
    RemovePendingInside(object);
    std::unique_ptr<GameObject> owned;
    if (auto* parent = object._parent) {
        auto it = std::find_if(parent->_children.begin(), parent->_children.end(),
                               [&](auto& c) { return c.get() == &object; });
        if (it != parent->_children.end()) {
            owned = std::move(*it);
            parent->_children.erase(it);
        }
    } else if (object._scene) {
        owned = object._scene->ReleaseRoot(&object);
    }
    // `owned` frees the subtree here.
}

void World::DestroyNow(Component& component) {
    RunDestroyCallbacks(component);
    std::erase(_pendingDestroy, static_cast<Object*>(&component));
    std::replace(_destroyBatch.begin(), _destroyBatch.end(), static_cast<Object*>(&component), static_cast<Object*>(nullptr));
    if (auto* go = component._gameObject) {
        auto it = std::find_if(go->_components.begin(), go->_components.end(),
                               [&](auto& c) { return c.get() == &component; });
        if (it != go->_components.end()) {
            auto owned = std::move(*it);
            go->_components.erase(it);
        }
    }
}

void World::MoveToPersistentScene(GameObject& root) {
    if (root._scene == _persistent.get() || root._parent) return;
    if (!root._scene) return;
    auto owned = root._scene->ReleaseRoot(&root);
    if (owned) _persistent->AdoptRoot(std::move(owned));
}

void World::Activate(Component& component) {
    if (component._destroyed || !component._gameObject || !component._gameObject->activeInHierarchy()) return;
    // A throwing callback is logged and the lifecycle goes on, so that it cannot leave the other
    // components of an activated hierarchy asleep.
    if (!component._awoken) {
        component._awoken = true;
        const ObjectId id = component.GetObjectId();
        Guarded([&] { component.Awake(); });
        // Awake may have destroyed the component, or freed it at once with its object.
        if (!ObjectRegistry::IsAlive(id)) return;
    }
    if (component._enabled && !component._onEnableCalled && !component._destroyed) {
        component._onEnableCalled = true;
        if (!component._started)
            if (auto* player = Player::Current()) player->world()._startDue = true;
        Guarded([&] { component.OnEnable(); });
    }
}

void World::Deactivate(Component& component) {
    if (component._onEnableCalled) {
        component._onEnableCalled = false;
        Guarded([&] { component.OnDisable(); });
    }
}

void World::StartAndUpdate() {
    // Components added during this phase start next frame: the passes see only the entries present
    // when the phase began. Destroyed entries resolve to null through their ids and are skipped.
    const std::size_t count = _components.size();
    if (_pendingStarts > 0) {
        _pendingStarts = 0;
        _startDue = false;
        for (std::size_t i = 0; i < count; ++i) {
            const Entry e = _components[i];
            if (!ObjectRegistry::IsAlive(e.id)) continue;
            Component& c = *e.component;
            if (c._started) continue;
            if (!c.isActiveAndEnabled()) {
                ++_pendingStarts;
                continue;
            }
            c._started = true;
            Guarded([&] { c.Start(); });
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Entry e = _components[i];
        if (!ObjectRegistry::IsAlive(e.id)) {
            ++_deadEntries;
            continue;
        }
        Component& c = *e.component;
        if (!c._started || !c._enabled || !c._gameObject->_activeInHierarchy) continue;
        try {
            c.Update();
        } catch (...) {
            Debug::LogException(std::current_exception());
        }
    }
}

void World::LateUpdate() {
    const std::size_t count = _components.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Entry e = _components[i];
        if (!ObjectRegistry::IsAlive(e.id)) continue;
        Component& c = *e.component;
        if (!c._started || !c._enabled || !c._gameObject->_activeInHierarchy) continue;
        Guarded([&] { c.LateUpdate(); });
    }
}

void World::ProcessDestroyed() {
    // Callbacks may destroy more objects: repeat until the queue stays empty. They may also free
    // members of the batch at once (DestroyImmediate), which leaves null entries behind.
    while (!_pendingDestroy.empty()) {
        _destroyBatch = std::move(_pendingDestroy);
        _pendingDestroy.clear();
        for (std::size_t i = 0; i < _destroyBatch.size(); ++i) {
            Object* pending = _destroyBatch[i];
            if (!pending) continue;
            if (auto* go = dynamic_cast<GameObject*>(pending)) {
                ForEachInSubtree(*go, [](GameObject& g) {
                    for (auto& c : g._components) RunDestroyCallbacks(*c);
                });
            } else {
                RunDestroyCallbacks(*static_cast<Component*>(pending));
            }
        }
        // Free each pending object unless an ancestor is freed with it; freeing one clears the
        // entries inside it.
        for (std::size_t i = 0; i < _destroyBatch.size(); ++i) {
            Object* pending = _destroyBatch[i];
            if (!pending) continue;
            if (auto* go = dynamic_cast<GameObject*>(pending)) {
                if (!HasDestroyedAncestor(*go)) DestroyNow(*go);
            } else {
                auto* c = static_cast<Component*>(pending);
                if (!c->_gameObject || !c->_gameObject->_destroyed) DestroyNow(*c);
            }
        }
        _destroyBatch.clear();
    }
    _unloadedScenes.clear();
    if (_deadEntries > 64 && _deadEntries * 4 > _components.size()) Compact();
    _deadEntries = 0;
}

void World::Compact() {
    std::erase_if(_components, [](const Entry& e) { return !ObjectRegistry::IsAlive(e.id); });
}

}  // namespace Engine
