#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/event/event_info.hpp"

namespace Framework::Event {

// A small synchronous dispatcher keyed by unsigned int with two listener shapes. Main thread only.
class GeneralEventDispatcher {
public:
    static constexpr std::size_t Capacity = 128;
    static constexpr std::size_t CallbackCapacity = 8;

    struct GeneralEventInfo {
        std::vector<Callback> callbacks;
        std::vector<CallbackWithParams> callbackWithParams;
    };

    GeneralEventDispatcher() { events.reserve(Capacity); }
    GeneralEventDispatcher(const GeneralEventDispatcher&) = delete;
    GeneralEventDispatcher& operator=(const GeneralEventDispatcher&) = delete;

    // Registers a listener once per key and shape.
    void Observe(std::uint32_t key, const Callback& listener);
    void Observe(std::uint32_t key, const CallbackWithParams& listener);
    // Removes the first equal listener; later ones move forward.
    void Ignore(std::uint32_t key, const Callback& listener);
    void Ignore(std::uint32_t key, const CallbackWithParams& listener);

    // The no-argument listeners, then the array listeners with `args`. A listener added during the
    // pass waits for the next one; one removed during the pass is not called if the pass has not
    // reached it, and the others are each called once.
    void Dispatch(std::uint32_t key, const ObjectArray& args);

    const GeneralEventInfo* Find(std::uint32_t key) const {
        auto it = events.find(key);
        return it == events.end() ? nullptr : &it->second;
    }

private:
    // A running pass over one list: the position of the listener being called and the end.
    struct ActivePass {
        const void* list;
        std::size_t position;
        std::size_t limit;
        bool currentRemoved;
    };
    class PassScope;

    template <class Listener>
    void ObserveIn(std::uint32_t key, const Listener& listener);
    template <class Listener>
    void IgnoreIn(std::uint32_t key, const Listener& listener);
    template <class Listener>
    void RemoveAt(std::vector<Listener>& list, std::size_t index);
    template <class Listener, class... A>
    void Pass(std::vector<Listener>& list, const A&... args);

    template <class Listener>
    static std::vector<Listener>& ListOf(GeneralEventInfo& info) {
        if constexpr (std::is_same_v<Listener, Callback>)
            return info.callbacks;
        else
            return info.callbackWithParams;
    }

    std::unordered_map<std::uint32_t, GeneralEventInfo> events;
    std::vector<ActivePass*> _passes;
    std::vector<std::shared_ptr<void>> _retired;
};

}  // namespace Framework::Event
