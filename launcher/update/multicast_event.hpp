#pragma once

#include <utility>

#include "engine/callback_list.hpp"
#include "engine/delegate.hpp"

// An event with a list of handlers, by the rule of every listener list (Engine::CallbackList):
// another thread may subscribe while the main thread raises, no lock is held while handlers run,
// handlers whose receiver has been destroyed are skipped, and a handler that throws is reported
// while the others still run.
template <class... Args>
class MulticastEvent {
public:
    using Handler = Engine::Delegate<void(Args...)>;

    void Add(const Handler& handler) { _handlers.Add(handler); }
    // Removes the last handler equal to `handler`, if any.
    void Remove(const Handler& handler) { _handlers.RemoveLast(handler); }
    void Clear() { _handlers.Clear(); }
    bool empty() const { return _handlers.IsEmpty(); }

    template <class... A>
    void Raise(A&&... args) const {
        _handlers.Invoke(std::forward<A>(args)...);
    }

private:
    Engine::CallbackList<void(Args...)> _handlers;
};
