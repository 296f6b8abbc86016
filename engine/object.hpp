#pragma once

#include <string>
#include <vector>

#include "engine/object_id.hpp"

namespace Engine {

class GameObject;

// Base of game objects and components. Engine objects are owned by the scene tree; everything else
// refers to them through ObjectId / Handle, which answer null once the object has been destroyed.
class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    std::string name;

    ObjectId GetObjectId() const { return _id; }
    // Unique for the process, never reused.
    int GetInstanceID() const { return _instanceId; }
    bool IsDestroyed() const { return _destroyed; }

    // Marks the object destroyed at once (its handles answer null) and frees it at the end of the
    // frame, after OnDisable/OnDestroy. Destroying a game object destroys its components and children.
    static void Destroy(Object* object);
    static void DestroyImmediate(Object* object);
    // Moves the root of the object's hierarchy to the persistent scene, which scene loads never unload.
    static void DontDestroyOnLoad(Object* object);

protected:
    Object();

private:
    friend class ObjectRegistry;
    friend class GameObject;
    friend class Component;
    friend class World;
    ObjectId _id;
    int _instanceId = 0;
    bool _destroyed = false;
};

// The process-wide table of live objects behind every ObjectId.
// Main thread only (the one that made the first object): other threads keep and compare ids, no more.
class ObjectRegistry {
public:
    static Object* Resolve(ObjectId id) {
        CheckThread();
        auto& slots = Slots();
        if (id.index == 0 || id.index >= slots.size()) return nullptr;
        const Slot& slot = slots[id.index];
        return slot.generation == id.generation ? slot.object : nullptr;
    }
    static bool IsAlive(ObjectId id) { return Resolve(id) != nullptr; }
    static std::size_t LiveCount();

private:
    friend class Object;
    friend class World;
    struct Slot {
        Object* object = nullptr;
        std::uint32_t generation = 1;
    };
    static std::vector<Slot>& Slots() {
        static std::vector<Slot> slots(1);
        return slots;
    }
    static ObjectId Register(Object* object);
    static void Retire(ObjectId id);
    // Throws std::logic_error on any other thread than the registry's.
    static void CheckThread();
};

// Typed weak handle. Get() is null once the object is destroyed.
template <class T>
class Handle {
public:
    Handle() = default;
    Handle(T* object) : _id(object ? object->GetObjectId() : ObjectId{}) {}  // NOLINT: implicit by design

    T* Get() const { return static_cast<T*>(ObjectRegistry::Resolve(_id)); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    ObjectId Id() const { return _id; }
    friend bool operator==(const Handle& a, const Handle& b) { return a._id == b._id; }

private:
    ObjectId _id;
};

}  // namespace Engine
