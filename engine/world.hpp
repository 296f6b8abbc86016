#pragma once

#include <memory>
#include <vector>

#include "engine/object_id.hpp"
#include "engine/routine_scheduler.hpp"

namespace Engine {

class Component;
class GameObject;
class Object;
class Scene;

// Everything that lives in a player: the loaded scenes, the persistent scene, the per-frame
// component list, the destruction queue and the routines.
class World {
public:
    World();
    ~World();
    // Destroys every object (with their OnDisable/OnDestroy calls) while the player is still current.
    void Shutdown();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Scene& persistentScene() { return *_persistent; }
    Scene* activeScene();
    const std::vector<std::unique_ptr<Scene>>& scenes() const { return _scenes; }
    // Unloads every scene but the persistent one (their objects are destroyed at once and freed at
    // the end of the frame), then adds `scene` as the active one.
    Scene& ReplaceScenes(std::unique_ptr<Scene> scene);

    void RegisterComponent(Component& component);
    void Destroy(Object& object);
    void DestroyImmediate(Object& object);
    void MoveToPersistentScene(GameObject& root);

    // Frame phases.
    void StartAndUpdate();
    void LateUpdate();
    void ProcessDestroyed();

    // True when a component can start in the next frame (an inactive one waits for activation).
    bool HasPendingStarts() const { return _startDue; }
    RoutineScheduler& routines() { return _routines; }

    // Lifecycle helpers used by GameObject and Component.
    static void Activate(Component& component);    // Awake (once) and OnEnable when due
    static void Deactivate(Component& component);  // OnDisable when due, stops its routines
    static void RunDestroyCallbacks(Component& component);

private:
    struct Entry {
        Component* component;
        ObjectId id;
    };
    void MarkDestroyed(Object& object);
    static void MarkComponentDestroyed(Component& component);
    static void MarkSubtreeDestroyed(GameObject& root);
    void DestroyNow(GameObject& object);
    void DestroyNow(Component& component);
    void RemovePendingInside(GameObject& subtree);
    void Compact();

    std::unique_ptr<Scene> _persistent;
    std::vector<std::unique_ptr<Scene>> _scenes;
    std::vector<std::unique_ptr<Scene>> _unloadedScenes;  // freed at the end of the frame
    std::vector<Entry> _components;
    std::vector<Object*> _pendingDestroy;
    // The batch ProcessDestroyed is working through; entries freed meanwhile are set to null.
    std::vector<Object*> _destroyBatch;
    std::size_t _deadEntries = 0;
    int _pendingStarts = 0;  // registered components not started yet, active or not
    bool _startDue = false;
    RoutineScheduler _routines;
};

}  // namespace Engine
