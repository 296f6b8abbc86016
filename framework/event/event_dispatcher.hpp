#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/event/event_info.hpp"

namespace Framework::Event {

namespace internal {
struct TransparentStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class T>
struct KeyTraits {
    using Map = std::unordered_map<T, std::unique_ptr<EventInfo>>;
    using Arg = T;
};
template <>
struct KeyTraits<std::string> {
    using Map = std::unordered_map<std::string, std::unique_ptr<EventInfo>, TransparentStringHash, std::equal_to<>>;
    using Arg = std::string_view;
};
}  // namespace internal

// Synchronous publish/subscribe keyed by T (string or unsigned int). Main thread only.
//
// Listeners and event records removed while any pass of this dispatcher runs are kept aside until
// the outermost dispatch returns, so a listener may ignore itself, another listener or its whole
// key while it runs.
template <class T>
class EventDispatcher {
public:
    using Key = typename internal::KeyTraits<T>::Arg;
    static constexpr std::size_t Capacity = 512;
    static constexpr std::size_t CallbackCapacity = 8;

    EventDispatcher() { events.reserve(Capacity); }
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // Registers a listener under `key` once: an equal listener already there is not added again.
    void Observe(Key key, const Callback& listener) { ObserveShape<Callback>(key, listener); }
    void Observe(Key key, const CallbackWithParams& l) { ObserveShape<CallbackWithParams>(key, l); }
    void Observe(Key key, const CallbackWithIntParams& l) { ObserveShape<CallbackWithIntParams>(key, l); }
    void Observe(Key key, const CallbackWithUintParams& l) { ObserveShape<CallbackWithUintParams>(key, l); }
    void Observe(Key key, const CallbackWithUlongParams& l) { ObserveShape<CallbackWithUlongParams>(key, l); }
    void Observe(Key key, const CallbackWithFloatParams& l) { ObserveShape<CallbackWithFloatParams>(key, l); }

    // Empties the slot of the first equal listener of that shape.
    void Ignore(Key key, const Callback& l) { IgnoreShape<Callback>(key, l); }
    void Ignore(Key key, const CallbackWithParams& l) { IgnoreShape<CallbackWithParams>(key, l); }
    void Ignore(Key key, const CallbackWithIntParams& l) { IgnoreShape<CallbackWithIntParams>(key, l); }
    void Ignore(Key key, const CallbackWithUintParams& l) { IgnoreShape<CallbackWithUintParams>(key, l); }
    void Ignore(Key key, const CallbackWithUlongParams& l) { IgnoreShape<CallbackWithUlongParams>(key, l); }
    void Ignore(Key key, const CallbackWithFloatParams& l) { IgnoreShape<CallbackWithFloatParams>(key, l); }

    // Forgets the key with all its listeners.
    void Ignore(Key key) {
        auto it = events.find(key);
        if (it == events.end()) return;
        Uncache(key);
        RetireInfo(std::move(it->second));
        events.erase(it);
    }
    void IgnoreAll() {
        for (auto& [key, info] : events) RetireInfo(std::move(info));
        events.clear();
        _cache = {};
    }

    // Calls the no-argument listeners: -1 when the key or that list is unknown, else the count.
    int Dispatch(Key key) {
        PassScope scope(*this);
        EventInfo* info = Find(key);
        if (!info || !info->callbacks) return -1;
        const int count = Pass(*info->callbacks);
        Compact(*info);
        return count;
    }

    // Calls only the listeners of the array's shape: -1 for an unknown key, 0 when that list was
    // never made, else the count. No compaction.
    template <class Array>
    int DispatchWithArgs(Key key, const Array& args) {
        PassScope scope(*this);
        EventInfo* info = Find(key);
        if (!info) return -1;
        auto& list = info->template List<typename ListenerFor<Array>::type>();
        if (!list) return 0;
        return Pass(*list, args);
    }

    // The listeners of the array's shape, then the no-argument listeners.
    template <class Array>
    int Dispatch(Key key, const Array& args) {
        PassScope scope(*this);
        if (!Find(key)) return -1;
        const int typed = DispatchWithArgs(key, args);
        const int plain = Dispatch(key);
        if (plain == -1) {
            if (EventInfo* info = Find(key)) Compact(*info);
            return typed;
        }
        return typed + plain;
    }

    bool HasKey(Key key) const { return events.find(key) != events.end(); }
    std::size_t KeyCount() const { return events.size(); }

private:
    template <class Listener>
    void ObserveShape(Key key, const Listener& listener) {
        if (listener.IsEmpty()) return;
        auto it = events.find(key);
        if (it == events.end()) it = events.emplace(T(key), std::make_unique<EventInfo>()).first;
        auto& list = it->second->template List<Listener>();
        if (!list) list.emplace();
        for (const Listener& existing : list->items)
            if (existing == listener) return;
        list->items.push_back(listener);
        ++_reshapes;
    }
    template <class Listener>
    void IgnoreShape(Key key, const Listener& listener) {
        if (listener.IsEmpty()) return;
        auto it = events.find(key);
        if (it == events.end()) return;
        auto& list = it->second->template List<Listener>();
        if (!list) return;
        for (Listener& existing : list->items) {
            if (!existing.IsEmpty() && existing == listener) {
                Retire(std::move(existing));
                existing = Listener{};
                ++list->holes;
                ++it->second->holes;
                return;
            }
        }
    }
    struct PassScope {
        explicit PassScope(EventDispatcher& d) : dispatcher(d) { ++dispatcher._passDepth; }
        ~PassScope() {
            if (--dispatcher._passDepth == 0 && dispatcher._holdsRetired) dispatcher.ReleaseRetired();
        }
        EventDispatcher& dispatcher;
    };

    EventInfo* Find(Key key) {
        if constexpr (std::is_integral_v<T>) {
            // Hot numeric keys skip the table: records live on the heap, so a cached pointer stays
            // good until its key is forgotten.
            const CacheSlot& slot = _cache[CacheIndex(key)];
            if (slot.info && slot.key == key) [[likely]]
                return slot.info;
            return FindAndCache(key);
        } else {
            auto it = events.find(key);
            return it == events.end() ? nullptr : it->second.get();
        }
    }
    // Kept out of the dispatch path, which then need not spill the key for the table's lookup.
    [[gnu::noinline]] EventInfo* FindAndCache(Key key) {
        auto it = events.find(key);
        if (it == events.end()) return nullptr;
        _cache[CacheIndex(key)] = CacheSlot{key, it->second.get()};
        return it->second.get();
    }
    static std::size_t CacheIndex(Key key) {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> (64 - kCacheBits));
    }
    void Uncache(Key key) {
        if constexpr (std::is_integral_v<T>) {
            CacheSlot& slot = _cache[CacheIndex(key)];
            if (slot.key == key) slot = {};
        }
    }

    // One pass: listeners added meanwhile run in this pass; empty and dead entries are removed where
    // the pass meets them (the position stays). The list's place and length are read again only
    // after a call that changed the shape of some list, which keeps the common step to one test.
    template <class Listener, class... A>
    int Pass(ListenerList<Listener>& list, const A&... args) {
        Listener* begin = list.items.data();
        Listener* at = begin;
        Listener* end = begin + list.items.size();
        std::uint64_t seen = _reshapes;
        // Compared as positions: a nested pass may have shortened the list below the position.
        while (at < end) {
            Listener& l = *at;
            if (!l.IsEmpty() && !l.IsDead()) [[likely]] {
                // The slot may move (or be emptied) during the call; the callable it ran stays alive.
                l.InvokeUnchecked(args...);
                ++at;
                if (_reshapes == seen) [[likely]]
                    continue;
            } else {
                if (l.IsEmpty())
                    --list.holes;
                else
                    Retire(std::move(l));
                list.items.erase(list.items.begin() + (at - begin));
                ++_reshapes;
            }
            const std::ptrdiff_t position = at - begin;
            seen = _reshapes;
            begin = list.items.data();
            at = begin + position;
            end = begin + list.items.size();
        }
        return static_cast<int>(at - begin);
    }

    void Compact(EventInfo& info) {
        if (info.holes == 0) return;
        info.Compact();
        ++_reshapes;
    }

    template <class Listener>
    void Retire(Listener&& listener) {
        if (_passDepth == 0) return;
        _retired.push_back(std::make_shared<Listener>(std::move(listener)));
        _holdsRetired = true;
    }
    void RetireInfo(std::unique_ptr<EventInfo> info) {
        if (_passDepth == 0) return;
        _retiredInfos.push_back(std::move(info));
        _holdsRetired = true;
    }
    void ReleaseRetired() {
        // Moved out first: destroying a listener may run code that dispatches again.
        _holdsRetired = false;
        auto retired = std::move(_retired);
        auto infos = std::move(_retiredInfos);
        _retired.clear();
        _retiredInfos.clear();
    }

    struct CacheSlot {
        T key{};
        EventInfo* info = nullptr;
    };
    static constexpr int kCacheBits = 6;
    struct NoCache {};
    using Cache = std::conditional_t<std::is_integral_v<T>, std::array<CacheSlot, std::size_t{1} << kCacheBits>, NoCache>;

    typename internal::KeyTraits<T>::Map events;
    Cache _cache{};
    int _passDepth = 0;
    // Counts every insertion into and removal from a listener vector, so that a pass can tell
    // whether the list it walks may have moved.
    std::uint64_t _reshapes = 0;
    std::vector<std::shared_ptr<void>> _retired;
    std::vector<std::unique_ptr<EventInfo>> _retiredInfos;
    bool _holdsRetired = false;  // either list above is not empty: one test at the end of a dispatch
};

}  // namespace Framework::Event
