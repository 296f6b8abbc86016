#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/component.hpp"
#include "engine/object.hpp"

namespace Engine {

class Scene;

// A node of a scene: a name, an active flag, components and child objects it owns.
class GameObject final : public Object {
public:
    // Creates an object in the active scene (or under `parent`).
    static GameObject* Create(std::string name, GameObject* parent = nullptr);
    // Creates an object in a given scene.
    static GameObject* CreateIn(Scene& scene, std::string name);
    ~GameObject() override;

    template <class T, class... A>
        requires std::is_base_of_v<Component, T>
    T* AddComponent(A&&... args) {
        auto component = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = component.get();
        Attach(std::move(component));
        return raw;
    }

    template <class T>
    T* GetComponent() const {
        for (auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
        return out;
    }
    // Depth first, this object first; inactive objects only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        auto all = GetComponentsInChildren<T>(includeInactive);
        return all.empty() ? nullptr : all.front();
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* g = this; g; g = g->_parent)
            if (auto* t = g->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return _components; }

    bool activeSelf() const { return _activeSelf; }
    bool activeInHierarchy() const { return _activeInHierarchy; }
    void SetActive(bool value);

    GameObject* parent() const { return _parent; }
    GameObject* root();
    std::vector<GameObject*> children() const;
    int childCount() const { return static_cast<int>(_children.size()); }
    GameObject* GetChild(int index) const;
    // Moves the object under `newParent` (null: a root of its scene).
    void SetParent(GameObject* newParent);
    // The object's place among its parent's children (0 for a root), and moving it there (clamped
    // to the children; nothing for a root).
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    // Finds a descendant by a "/"-separated path of names.
    GameObject* Find(const std::string& path) const;
    // Finds an active object by name in the loaded scenes.
    static GameObject* FindByName(const std::string& name);

    Scene* scene() const { return _scene; }
    std::string tag;
    int layer = 0;

private:
    friend class Scene;
    friend class World;
    friend class Object;
    GameObject() = default;
    void Attach(std::unique_ptr<Component> component);
    void UpdateActiveInHierarchy(bool parentActive);
    void SetScene(Scene* scene);
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !_activeInHierarchy) return;
        for (auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
        for (auto& child : _children)
            if (!child->IsDestroyed()) child->CollectInChildren<T>(out, includeInactive);
    }

    std::vector<std::unique_ptr<Component>> _components;
    std::vector<std::unique_ptr<GameObject>> _children;
    GameObject* _parent = nullptr;
    Scene* _scene = nullptr;
    bool _activeSelf = true;
    bool _activeInHierarchy = true;
};

template <class T>
T* Component::GetComponent() const {
    return _gameObject ? _gameObject->GetComponent<T>() : nullptr;
}

}  // namespace Engine
