#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Sdk {

// A property value of an analytics event.
using AnalyticsValue = std::variant<std::string, long long, double, bool>;
// Properties in the order they were given; a later value of a name replaces an earlier one.
using AnalyticsProperties = std::vector<std::pair<std::string, AnalyticsValue>>;

// Stand-in for the event-analytics SDK. Every tracked event is recorded with its properties (the
// super properties, then the event's own, which win) and, once the SDK has been started with a
// receiving server, sent to it as one JSON POST:
//   {"appid": "...", "event": "...", "time": <milliseconds since the epoch>, "properties": {...}}
// Events tracked before the start are recorded only. Main thread.
class Analytics {
public:
    struct Event {
        std::string name;
        AnalyticsProperties properties;
        std::string body;  // the JSON document sent (or that would have been)
        bool sent = false;
    };

    static void Start(std::string appId, std::string serverUrl);
    static bool started();
    static const std::string& appId();
    static void SetSuperProperties(const AnalyticsProperties& properties);
    static const AnalyticsProperties& superProperties();
    static void Track(const std::string& eventName, const AnalyticsProperties& properties = {});

    static const std::vector<Event>& trackedEvents();
    // Posts the server has answered with a success, and posts that failed.
    static int deliveredCount();
    static int failedCount();
    // Forgets the start, the super properties and every recorded event.
    static void Reset();
};

}  // namespace Sdk
