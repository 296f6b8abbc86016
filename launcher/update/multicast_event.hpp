#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "engine/delegate.hpp"

// An event with a list of handlers. Adding and removing swap the whole list atomically (compare
// and swap), so another thread may subscribe while the main thread raises; a raise calls the list
// as it was when the raise began and skips handlers whose receiver has been destroyed.
template <class... Args>
class MulticastEvent {
public:
    using Handler = Engine::Delegate<void(Args...)>;

    void Add(const Handler& handler) {
        Update([&](List& list) { list.push_back(handler); });
    }
    // Removes the last handler equal to `handler`, if any.
    void Remove(const Handler& handler) {
        Update([&](List& list) {
            auto found = std::find(list.rbegin(), list.rend(), handler);
            if (found != list.rend()) list.erase(std::next(found).base());
        });
    }
    void Clear() { _handlers.store(nullptr); }
    bool empty() const {
        auto list = _handlers.load();
        return !list || list->empty();
    }

    template <class... A>
    void Raise(A&&... args) const {
        auto list = _handlers.load();
        if (!list) return;
        for (const auto& handler : *list) {
            if (handler && !handler.IsDead()) handler.InvokeUnchecked(args...);
        }
    }

private:
    using List = std::vector<Handler>;
    template <class Change>
    void Update(Change change) {
        auto current = _handlers.load();
        for (;;) {
            auto next = std::make_shared<List>(current ? *current : List{});
            change(*next);
            std::shared_ptr<const List> replacement = std::move(next);
            if (_handlers.compare_exchange_weak(current, replacement)) return;
        }
    }
    std::atomic<std::shared_ptr<const List>> _handlers;
};
