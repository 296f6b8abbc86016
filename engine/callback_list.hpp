#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "engine/connection.hpp"
#include "engine/delegate.hpp"

namespace Engine {

// Callbacks of one signature, each registered through the Connection that Connect answers. Any
// thread may connect, disconnect and walk. A walk calls the callbacks connected when it began that
// are still connected and whose receiver lives; each runs on a copy, so a callback may connect,
// disconnect itself or others, or start another walk while it runs.
template <class Signature>
class CallbackList {
public:
    using Callback = Delegate<Signature>;

    CallbackList() = default;
    CallbackList(const CallbackList&) = delete;
    CallbackList& operator=(const CallbackList&) = delete;

    Connection Connect(Callback callback) {
        std::lock_guard lock(_core->mutex);
        const std::uint64_t id = _core->nextId++;
        _core->entries.push_back(Entry{id, std::move(callback)});
        return Connection(_core, id);
    }

    // visit(const Callback&) for each live callback, in the order they were connected.
    template <class Visit>
    void ForEach(Visit&& visit) const {
        Core& core = *_core;
        std::size_t count;
        {
            std::lock_guard lock(core.mutex);
            ++core.walks;
            count = core.entries.size();
        }
        struct EndWalk {
            Core& core;
            ~EndWalk() {
                std::lock_guard lock(core.mutex);
                if (--core.walks == 0) core.Sweep();
            }
        } endWalk{core};
        for (std::size_t i = 0; i < count; ++i) {
            Callback callback;
            {
                std::lock_guard lock(core.mutex);
                callback = core.entries[i].callback;
            }
            if (callback && !callback.IsDead()) visit(callback);
        }
    }

    std::size_t Count() const {
        std::lock_guard lock(_core->mutex);
        std::size_t live = 0;
        for (const Entry& entry : _core->entries) live += entry.callback ? 1 : 0;
        return live;
    }

private:
    struct Entry {
        std::uint64_t id;
        Callback callback;  // empty once disconnected
    };
    struct Core final : ConnectionTarget {
        std::mutex mutex;
        // A deque: connecting during a walk must not move the entries the walk reads.
        std::deque<Entry> entries;
        int walks = 0;
        std::uint64_t nextId = 1;

        void Disconnect(std::uint64_t id) override {
            Callback released;  // destroyed outside the lock: it may disconnect others
            std::lock_guard lock(mutex);
            for (Entry& entry : entries) {
                if (entry.id != id) continue;
                released = std::move(entry.callback);
                entry.callback = Callback{};
                break;
            }
            if (walks == 0) Sweep();
        }
        void Sweep() {
            std::erase_if(entries, [](const Entry& entry) { return !entry.callback; });
        }
    };
    std::shared_ptr<Core> _core = std::make_shared<Core>();
};

}  // namespace Engine
