#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/delegate.hpp"

namespace Framework::Event {

using ObjectArray = std::vector<std::any>;
using IntArray = std::vector<std::int32_t>;
using UintArray = std::vector<std::uint32_t>;
using UlongArray = std::vector<std::uint64_t>;
using FloatArray = std::vector<float>;

// The six listener shapes.
using Callback = Engine::Delegate<void()>;
using CallbackWithParams = Engine::Delegate<void(const ObjectArray&)>;
using CallbackWithIntParams = Engine::Delegate<void(const IntArray&)>;
using CallbackWithUintParams = Engine::Delegate<void(const UintArray&)>;
using CallbackWithUlongParams = Engine::Delegate<void(const UlongArray&)>;
using CallbackWithFloatParams = Engine::Delegate<void(const FloatArray&)>;

// The listeners of one shape in registration order. Removing a listener empties its slot (the
// list keeps its length); `holes` counts the empty slots until a compaction drops them.
template <class Listener>
struct ListenerList {
    static constexpr std::size_t CallbackCapacity = 8;
    ListenerList() { items.reserve(CallbackCapacity); }

    std::vector<Listener> items;
    std::size_t holes = 0;

    void Compact() {
        if (holes == 0) return;
        std::erase_if(items, [](const Listener& l) { return l.IsEmpty(); });
        holes = 0;
    }
};

// Everything observed under one key: a list per listener shape, each made at its first use.
struct EventInfo {
    std::optional<ListenerList<Callback>> callbacks;
    std::optional<ListenerList<CallbackWithParams>> callbackWithParams;
    std::optional<ListenerList<CallbackWithIntParams>> callbackWithIntParams;
    std::optional<ListenerList<CallbackWithUintParams>> callbackWithUintParams;
    std::optional<ListenerList<CallbackWithUlongParams>> callbackWithUlongParams;
    std::optional<ListenerList<CallbackWithFloatParams>> callbackWithFloatParams;

    // Slots emptied since the last compaction (passes may have dropped some already), so that a
    // dispatch with nothing to compact costs one test.
    std::size_t holes = 0;

    template <class Listener>
    std::optional<ListenerList<Listener>>& List() {
        if constexpr (std::is_same_v<Listener, Callback>) return callbacks;
        else if constexpr (std::is_same_v<Listener, CallbackWithParams>) return callbackWithParams;
        else if constexpr (std::is_same_v<Listener, CallbackWithIntParams>) return callbackWithIntParams;
        else if constexpr (std::is_same_v<Listener, CallbackWithUintParams>) return callbackWithUintParams;
        else if constexpr (std::is_same_v<Listener, CallbackWithUlongParams>) return callbackWithUlongParams;
        else return callbackWithFloatParams;
    }

    // Drops the empty slots of all six lists, keeping the order of the rest.
    void Compact() {
        if (holes == 0) return;
        holes = 0;
        if (callbacks) callbacks->Compact();
        if (callbackWithParams) callbackWithParams->Compact();
        if (callbackWithIntParams) callbackWithIntParams->Compact();
        if (callbackWithUintParams) callbackWithUintParams->Compact();
        if (callbackWithUlongParams) callbackWithUlongParams->Compact();
        if (callbackWithFloatParams) callbackWithFloatParams->Compact();
    }
};

// The listener type that takes an array of the given kind.
template <class Array>
struct ListenerFor;
template <>
struct ListenerFor<ObjectArray> {
    using type = CallbackWithParams;
};
template <>
struct ListenerFor<IntArray> {
    using type = CallbackWithIntParams;
};
template <>
struct ListenerFor<UintArray> {
    using type = CallbackWithUintParams;
};
template <>
struct ListenerFor<UlongArray> {
    using type = CallbackWithUlongParams;
};
template <>
struct ListenerFor<FloatArray> {
    using type = CallbackWithFloatParams;
};

}  // namespace Framework::Event
