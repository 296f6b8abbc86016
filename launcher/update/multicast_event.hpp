#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/delegate.hpp"

// An event with a list of handlers. The list is copied on every change and swapped in whole, so
// another thread may subscribe while the main thread raises: a raise calls the list as it was when
// the raise began, with no lock held while handlers run, and skips handlers whose receiver has been
// destroyed. The lock guards only the swap and the taking of the current list.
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
    void Clear() {
        std::lock_guard lock(_mutex);
        _handlers.reset();
    }
    bool empty() const {
        auto list = Current();
        return !list || list->empty();
    }

    template <class... A>
    void Raise(A&&... args) const {
        auto list = Current();
        if (!list) return;
        for (const auto& handler : *list) {
            if (handler && !handler.IsDead()) handler.InvokeUnchecked(args...);
        }
    }

private:
    using List = std::vector<Handler>;
    std::shared_ptr<const List> Current() const {
        std::lock_guard lock(_mutex);
        return _handlers;
    }
    template <class Change>
    void Update(Change change) {
        std::lock_guard lock(_mutex);
        auto next = std::make_shared<List>(_handlers ? *_handlers : List{});
        change(*next);
        _handlers = std::move(next);
    }
    mutable std::mutex _mutex;
    std::shared_ptr<const List> _handlers;
};
