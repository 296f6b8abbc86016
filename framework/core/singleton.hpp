#pragma once

#include <concepts>
#include <memory>

#include <typeinfo>

#include "engine/delegate.hpp"
#include "engine/reset_registry.hpp"
#include "framework/core/resetable.hpp"

namespace Framework {

// The creation hook of every Singleton: the launcher's singleton manager installs it to collect the
// singletons created afterwards, so that it can reset them all.
class SingletonEvent {
public:
    static inline Engine::Delegate<void(IResetable&)> newEvent;
};
inline const Engine::ResetRegistration kSingletonEventReset{"SingletonEvent",
                                                           [] { SingletonEvent::newEvent = {}; }};

// A lazily created process-wide instance of T; its creation registers its Reset with the process's
// reset registry. Main thread only: first use is not guarded against concurrent callers.
template <class T>
class Singleton {
public:
    static T& Instance() {
        static_assert(std::derived_from<T, IResetable> && std::default_initializable<T>);
        if (!_instance) {
            _instance = std::make_unique<T>();
            Engine::ResetRegistry::Add(std::string("Singleton ") + typeid(T).name(), [] {
                if (_instance) _instance->Reset();
            });
            // The hook runs after the instance is stored, so it may call Instance() again.
            const auto& hook = SingletonEvent::newEvent;
            if (hook && !hook.IsDead()) hook.InvokeUnchecked(*_instance);
        }
        return *_instance;
    }
    // The instance, or null before its first use.
    static T* instance() { return _instance.get(); }

protected:
    Singleton() = default;

private:
    static inline std::unique_ptr<T> _instance;
};

}  // namespace Framework
