#pragma once

#include <any>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/delegate.hpp"
#include "framework/event/event_dispatcher.hpp"
#include "framework/event/event_info.hpp"

namespace Framework::Event {

// A route's subscriber list was changed while one of its passes was walking it.
class InvalidOperationError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// One subscription. Records are pooled and keep their id across reuse.
struct NetworkEventInfo {
    using DataCallback = Engine::Delegate<void(const std::any& data)>;
    using DataCallbackWithParams = Engine::Delegate<void(const std::any& data, const ObjectArray& args)>;

    DataCallback callback;
    DataCallbackWithParams callbackWithParams;
    // Shared so that a delivery in progress keeps its arguments when the record is reused.
    std::shared_ptr<const ObjectArray> args;
    std::uint32_t id = 0;
    // Deliveries left: above 0 counts down, 0 means removal after the next pass, below 0 unlimited.
    std::int32_t times = 0;
};

// Subscriptions by route, numbered, with their own extra arguments and an optional number of
// deliveries; every dispatch hands each subscriber one data object. Main thread only.
class NetworkEventDispatcher {
public:
    static constexpr std::size_t Capacity = 128;

    NetworkEventDispatcher() { events.reserve(Capacity); }
    NetworkEventDispatcher(const NetworkEventDispatcher&) = delete;
    NetworkEventDispatcher& operator=(const NetworkEventDispatcher&) = delete;

    // The subscription's id, or 0 (nothing subscribed) for an empty route or a missing callback.
    std::uint32_t Observe(std::string_view router, int times, const NetworkEventInfo::DataCallbackWithParams& callback,
                          ObjectArray args);
    std::uint32_t Observe(std::string_view router, int times, const NetworkEventInfo::DataCallback& callback);
    // Ends the first subscription of the route with that id and sets `id` to 0 (also when none
    // matched); a route never subscribed leaves `id` as it is.
    void Ignore(std::string_view router, std::uint32_t& id);
    // Every subscription of the route goes back to the pool.
    void IgnoreAll(std::string_view router);
    // Throws InvalidOperationError when a callback changes this route's list during the pass.
    void Dispatch(std::string_view router, const std::any& data);

    std::size_t SubscriptionCount(std::string_view router) const;
    std::size_t PoolCount() const { return eventInfoCache.size(); }
    bool IsPooled(std::uint32_t id) const;

private:
    struct Route {
        std::vector<std::unique_ptr<NetworkEventInfo>> records;
        std::uint64_t version = 0;  // changes with every change of `records`
    };
    NetworkEventInfo& Subscribe(std::string_view router);
    void ReturnToPool(std::unique_ptr<NetworkEventInfo> record);

    std::unordered_map<std::string, Route, internal::TransparentStringHash, std::equal_to<>> events;
    std::deque<std::unique_ptr<NetworkEventInfo>> eventInfoCache;
    std::uint32_t keyID = 0;
};

}  // namespace Framework::Event
