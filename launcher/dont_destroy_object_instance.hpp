#pragma once

#include "engine/component.hpp"
#include "engine/object.hpp"

// The host on which launcher parts without an object of their own run their stepwise routines
// (scene loading, the intranet check). Its object must survive scene changes.
class DontDestroyObjectInstance : public Engine::Component {
public:
    // The component of this type that woke last; null once its object is gone.
    static DontDestroyObjectInstance* instance() { return _instance.Get(); }

protected:
    void Awake() override { _instance = this; }

private:
    static inline Engine::Handle<DontDestroyObjectInstance> _instance;
};
