/*
 * Delivers data to the subscriptions of a named route, each with an id and a number of calls left.
 * Subscribe takes a record from the pool or makes one, and the Observe overloads then fill it in.
 * Dispatch calls the records in order, counts them down and afterwards returns those at zero to
 * the pool. Every change to a route's record list raises its version, which is how Dispatch
 * notices a callback that changed the route it is running and throws.
 */
#include "framework/event/network_event_dispatcher.hpp"

#include <algorithm>

namespace Framework::Event {

NetworkEventInfo& NetworkEventDispatcher::Subscribe(std::string_view router) {
    std::unique_ptr<NetworkEventInfo> record;
    if (eventInfoCache.empty()) {
        record = std::make_unique<NetworkEventInfo>();
        // A pooled record keeps its id, so the counter moves only for new records and an id can
        // come back with a later subscription.
        if (++keyID == 0) ++keyID;  // 0 stands for "no subscription"
        record->id = keyID;
    } else {
        record = std::move(eventInfoCache.front());
        eventInfoCache.pop_front();
    }
    // A recycled record still holds its old callbacks. Observe sets only one of the two and
    // Dispatch tests `callback` first, so a leftover there would run in place of a new
    // callbackWithParams.
    record->callback = {};
    record->callbackWithParams = {};
    record->args.reset();
    auto it = events.find(router);
    if (it == events.end()) {
        it = events.emplace(std::string(router), Route{}).first;
        it->second.records.reserve(Capacity);
    }
    Route& route = it->second;
    route.records.push_back(std::move(record));
    ++route.version;
    return *route.records.back();
}

std::uint32_t NetworkEventDispatcher::Observe(std::string_view router, int times,
                                              const NetworkEventInfo::DataCallbackWithParams& callback,
                                              ObjectArray args) {
    if (router.empty() || callback.IsEmpty()) return 0;
    NetworkEventInfo& record = Subscribe(router);
    record.callbackWithParams = callback;
    // Shared, so Dispatch can hold the arguments during the call without copying the array.
    record.args = std::make_shared<const ObjectArray>(std::move(args));
    record.times = times;
    return record.id;
}

std::uint32_t NetworkEventDispatcher::Observe(std::string_view router, int times,
                                              const NetworkEventInfo::DataCallback& callback) {
    if (router.empty() || callback.IsEmpty()) return 0;
    NetworkEventInfo& record = Subscribe(router);
    record.callback = callback;
    record.times = times;
    return record.id;
}

void NetworkEventDispatcher::Ignore(std::string_view router, std::uint32_t& id) {
    auto it = events.find(router);
    if (it == events.end()) return;
    Route& route = it->second;
    auto found = std::find_if(route.records.begin(), route.records.end(), [id](const auto& r) { return r->id == id; });
    if (found != route.records.end()) {
        // Destroys the record instead of pooling it, so its id is not handed out again from the
        // pool.
        route.records.erase(found);
        ++route.version;
    }
    // Cleared even when no record matched; an unknown route returns earlier and leaves the
    // caller's id as it was.
    id = 0;
}

void NetworkEventDispatcher::ReturnToPool(std::unique_ptr<NetworkEventInfo> record) {
    eventInfoCache.push_back(std::move(record));
}

void NetworkEventDispatcher::IgnoreAll(std::string_view router) {
    auto it = events.find(router);
    if (it == events.end()) return;
    Route& route = it->second;
    for (auto& record : route.records) ReturnToPool(std::move(record));
    route.records.clear();
    ++route.version;
}

void NetworkEventDispatcher::Dispatch(std::string_view router, const std::any& data) {
    auto it = events.find(router);
    if (it == events.end()) return;
    // Route nodes never move or go away, so the reference outlives the callbacks.
    Route& route = it->second;
    // A version shows what a length would miss: one removal plus one addition keeps the size but
    // raises the version by 2.
    const std::uint64_t version = route.version;
    for (std::size_t i = 0; i < route.records.size(); ++i) {
        NetworkEventInfo& record = *route.records[i];
        // The callback and its arguments are held here: the callback may end its own subscription.
        if (record.callback) {
            // A dead callback is skipped, yet the dispatch still uses up one of its times.
            if (!record.callback.IsDead()) {
                const auto callback = record.callback;
                callback.InvokeUnchecked(data);
            }
        } else if (record.callbackWithParams) {
            if (!record.callbackWithParams.IsDead()) {
                const auto callback = record.callbackWithParams;
                const auto args = record.args ? record.args : std::make_shared<const ObjectArray>();
                callback.InvokeUnchecked(data, *args);
            }
        }
        // Must come before `record` is used again: the callback may have ignored its own
        // subscription, which destroys the record.
        if (route.version != version)
            throw InvalidOperationError("Collection was modified; the subscribers of route \"" + std::string(router) +
                                        "\" changed during their dispatch");
        // With times 2 the record is left at 1 by the first dispatch and swept after the second. A
        // negative count is not lowered and never matches the sweep's test for 0, so it lasts
        // until ignored.
        if (record.times > 0) --record.times;
    }
    // Sweep: finished subscriptions go back to the pool, in list order.
    const std::size_t before = route.records.size();
    std::size_t length = before;
    for (std::size_t i = 0; i < length;) {
        if (route.records[i]->times == 0) {
            ReturnToPool(std::move(route.records[i]));
            route.records.erase(route.records.begin() + static_cast<std::ptrdiff_t>(i));
            // The next record slides into position i, so i advances only past records that stay.
            --length;
        } else {
            ++i;
        }
    }
    // A nested dispatch that swept records thereby makes an outer dispatch of the same route
    // throw.
    if (length != before) ++route.version;
}

std::size_t NetworkEventDispatcher::SubscriptionCount(std::string_view router) const {
    auto it = events.find(router);
    return it == events.end() ? 0 : it->second.records.size();
}

bool NetworkEventDispatcher::IsPooled(std::uint32_t id) const {
    return std::any_of(eventInfoCache.begin(), eventInfoCache.end(), [id](const auto& r) { return r->id == id; });
}

}  // namespace Framework::Event
