#pragma once

#include "engine/lifetime.hpp"
#include "engine/object.hpp"
#include "engine/routine.hpp"

namespace Engine {

class GameObject;

// A behaviour attached to a game object. Lifecycle calls, in engine order: Awake when it first
// becomes active, OnEnable, Start before its first Update, Update once per frame while enabled and
// active, LateUpdate after every Update of the frame, OnDisable, OnDestroy.
class Component : public Object {
public:
    ~Component() override;

    GameObject* gameObject() const { return _gameObject; }
    bool enabled() const { return _enabled; }
    void SetEnabled(bool value);
    // Enabled and its object active in the hierarchy.
    bool isActiveAndEnabled() const;

    // Starts a routine hosted by this component: it runs at once up to its first wait and is stopped
    // when the component is destroyed or its object deactivated.
    RoutineHandle StartCoroutine(Routine routine);
    // For a plain object that drives a routine on a hidden host: the routine also stops, and never
    // resumes, once the object whose lifetime token this is has gone (Lifetime, or a weak pointer).
    RoutineHandle StartCoroutine(Routine routine, Lifetime::Token owner);
    void StopCoroutine(const RoutineHandle& routine);
    void StopAllCoroutines();

    template <class T>
    T* GetComponent() const;

protected:
    Component() = default;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class GameObject;
    friend class World;
    void CheckCanHostRoutines() const;
    GameObject* _gameObject = nullptr;
    bool _enabled = true;
    bool _awoken = false;
    bool _onEnableCalled = false;
    bool _started = false;
    bool _destroyCalled = false;
};

}  // namespace Engine
