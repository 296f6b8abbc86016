#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "engine/connection.hpp"
#include "engine/delegate.hpp"

namespace Engine {

// What a list does with a listener that threw: the default writes it to the platform log as an
// exception (which reaches the log's listeners).
using ListenerFailureReport = void (*)(std::exception_ptr failure);
void ReportListenerFailure(std::exception_ptr failure);

// The one list of listeners of the engine: frame hooks, timer sources, scene sources and scene
// events, log listeners, operation completions, button clicks, certificate checks, painters. One
// rule for every walk:
// - a listener removed during a walk is not called by it, nor by any other walk still running;
// - a listener added during a walk is called from the next walk on;
// - every call is guarded: a listener that throws is reported and the others still run;
// - a listener whose receiver has gone is skipped and dropped.
// A listener is registered through the Connection that Connect answers, or by value (Add and the
// Remove calls) for events whose subscribers remove what they added by equality. Any thread may
// register, remove and walk; each call runs on a copy of the listener, with no lock held, so a
// listener may change the list, start another walk or destroy the list's owner (the walk then goes
// on over the listeners it began with).
template <class Signature>
class CallbackList;

template <class R, class... Args>
class CallbackList<R(Args...)> {
public:
    using Callback = Delegate<R(Args...)>;

    explicit CallbackList(ListenerFailureReport report = &ReportListenerFailure)
        : _core(std::make_shared<Core>(report)) {}
    CallbackList(const CallbackList&) = delete;
    CallbackList& operator=(const CallbackList&) = delete;

    Connection Connect(Callback callback) { return Connection(_core, _core->Push(std::move(callback))); }
    void Add(Callback callback) { _core->Push(std::move(callback)); }
    // Adds unless an equal listener is listed already; false then.
    bool AddUnique(Callback callback) {
        std::lock_guard lock(_core->mutex);
        if (std::any_of(_core->entries.begin(), _core->entries.end(),
                        [&](const Entry& entry) { return entry.callback && entry.callback == callback; }))
            return false;
        _core->PushLocked(std::move(callback));
        return true;
    }
    // Remove the first, the last or every listener equal to `callback`; false or 0 when none was.
    bool RemoveFirst(const Callback& callback) { return _core->Remove(callback, Which::First) > 0; }
    bool RemoveLast(const Callback& callback) { return _core->Remove(callback, Which::Last) > 0; }
    std::size_t RemoveAll(const Callback& callback) { return _core->Remove(callback, Which::All); }
    void Clear() { _core->Remove(Callback{}, Which::Every); }

    // Calls every listener with `args`, in the order they were registered.
    void Invoke(Args... args) const requires std::is_void_v<R> {
        ForEach([&](const Callback& callback) { callback.InvokeUnchecked(args...); });
    }
    // Calls every listener once and removes it before its call: for events that happen once (an
    // operation's completion), where a listener may destroy the list's owner.
    void InvokeOnce(Args... args) requires std::is_void_v<R> {
        Walk(true, [&](const Callback& callback) { callback.InvokeUnchecked(args...); });
    }
    // visit(const Callback&) for every listener, in the order they were registered; each visit is
    // guarded like a call.
    template <class Visit>
    void ForEach(Visit&& visit) const {
        Walk(false, visit);
    }

    // Listeners registered and not removed (a dead one counts until a walk drops it).
    std::size_t Count() const {
        std::lock_guard lock(_core->mutex);
        return _core->live;
    }
    bool IsEmpty() const { return Count() == 0; }

private:
    enum class Which { First, Last, All, Every };
    struct Entry {
        std::uint64_t id;
        Callback callback;  // empty once removed
    };
    struct Core final : ConnectionTarget {
        explicit Core(ListenerFailureReport report) : report(report) {}
        const ListenerFailureReport report;
        std::mutex mutex;
        // A deque: registering during a walk must not move the entries the walk reads. Removed
        // entries are only emptied while a walk runs; the last walk to end sweeps them.
        std::deque<Entry> entries;
        std::size_t live = 0;
        int walks = 0;
        std::uint64_t nextId = 1;

        std::uint64_t Push(Callback callback) {
            std::lock_guard lock(mutex);
            return PushLocked(std::move(callback));
        }
        // An empty callback is not listed (its connection is connected to nothing).
        std::uint64_t PushLocked(Callback callback) {
            if (!callback) return 0;
            const std::uint64_t id = nextId++;
            entries.push_back(Entry{id, std::move(callback)});
            ++live;
            return id;
        }
        void Disconnect(std::uint64_t id) override {
            Callback released;  // destroyed outside the lock: it may remove others
            std::lock_guard lock(mutex);
            for (Entry& entry : entries)
                if (entry.id == id) {
                    Release(entry, released);
                    break;
                }
            if (walks == 0) Sweep();
        }
        std::size_t Remove(const Callback& callback, Which which) {
            std::deque<Callback> released;
            std::lock_guard lock(mutex);
            std::size_t removed = 0;
            auto matches = [&](const Entry& entry) {
                return entry.callback && (which == Which::Every || entry.callback == callback);
            };
            auto take = [&](Entry& entry) {
                ++removed;
                Release(entry, released.emplace_back());
            };
            if (which == Which::Last) {
                auto found = std::find_if(entries.rbegin(), entries.rend(), matches);
                if (found != entries.rend()) take(*found);
            } else {
                for (Entry& entry : entries) {
                    if (!matches(entry)) continue;
                    take(entry);
                    if (which == Which::First) break;
                }
            }
            if (walks == 0) Sweep();
            return removed;
        }
        // The one walk at index `index` met: the entry still holds `id`, so it can be emptied.
        void Drop(std::size_t index, std::uint64_t id, Callback& released) {
            std::lock_guard lock(mutex);
            if (entries[index].id == id && entries[index].callback) Release(entries[index], released);
        }
        void Release(Entry& entry, Callback& into) {
            into = std::move(entry.callback);
            entry.callback = Callback{};
            --live;
        }
        void Sweep() {
            std::erase_if(entries, [](const Entry& entry) { return !entry.callback; });
        }
    };

    template <class Visit>
    void Walk(bool once, Visit&& visit) const {
        // Held for the walk: a listener may destroy the list.
        const std::shared_ptr<Core> core = _core;
        std::size_t count;
        {
            std::lock_guard lock(core->mutex);
            ++core->walks;
            count = core->entries.size();
        }
        struct EndWalk {
            Core& core;
            ~EndWalk() {
                std::lock_guard lock(core.mutex);
                if (--core.walks == 0) core.Sweep();
            }
        } endWalk{*core};
        // Only the entries there when the walk began, each read afresh: one removed meanwhile is
        // empty by now, one added lies past `count`.
        for (std::size_t i = 0; i < count; ++i) {
            Callback callback;
            std::uint64_t id;
            {
                std::lock_guard lock(core->mutex);
                id = core->entries[i].id;
                callback = core->entries[i].callback;
            }
            if (!callback) continue;
            try {
                const bool dead = callback.IsDead();
                if (once || dead) {
                    Callback released;
                    core->Drop(i, id, released);
                    // Taken by a walk that ran meanwhile: that one calls it.
                    if (once && !released) continue;
                }
                if (!dead) visit(callback);
            } catch (...) {
                core->report(std::current_exception());
            }
        }
    }

    std::shared_ptr<Core> _core;
};

}  // namespace Engine
