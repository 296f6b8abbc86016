/*
 * Records analytics events in memory and posts them as JSON once a server is known. Track merges
 * the super properties with the event's own, builds the body, stores the event and then sends it
 * if it can. Answers arrive later through a completion callback that updates the delivered and
 * failed counts. All of this shares one static state, whose generation number tells answers to
 * current posts from those that belong to a time before Reset.
 */
#include "sdk/stand_ins/analytics.hpp"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "engine/debug_log.hpp"
#include "engine/player.hpp"
#include "engine/reset_registry.hpp"
#include "engine/web/web_request.hpp"

namespace Sdk {

using namespace Engine;

namespace {

struct AnalyticsState {
    bool started = false;
    std::string appId;
    std::string serverUrl;
    AnalyticsProperties superProperties;
    std::vector<Analytics::Event> events;
    int delivered = 0;
    int failed = 0;
    int generation = 0;  // posts of an earlier set-up are not counted after Reset
};

AnalyticsState& State() {
    static AnalyticsState state;
    return state;
}

// Replaces values in place and appends new names, so the order of first appearance is kept.
// Merging {b: 3, c: 4} into {a: 1, b: 2} gives {a: 1, b: 3, c: 4}.
void Merge(AnalyticsProperties& into, const AnalyticsProperties& from) {
    for (const auto& [name, value] : from) {
        auto found =
            std::find_if(into.begin(), into.end(), [&name = name](const auto& p) { return p.first == name; });
        if (found != into.end()) {
            found->second = value;
        } else {
            into.emplace_back(name, value);
        }
    }
}

nlohmann::ordered_json ToJson(const AnalyticsProperties& properties) {
    // Starting from an explicit object makes an empty property list come out as {} and not as
    // null.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [name, value] : properties)
        std::visit([&, &key = name](const auto& v) { object[key] = v; }, value);
    return object;
}

}  // namespace

void Analytics::Start(std::string appId, std::string serverUrl) {
    auto& state = State();
    state.started = true;
    state.appId = std::move(appId);
    state.serverUrl = std::move(serverUrl);
}

bool Analytics::started() {
    return State().started;
}
const std::string& Analytics::appId() {
    return State().appId;
}

// Adds to or overwrites the earlier super properties and removes none. Events already tracked keep
// their own copy and do not change.
void Analytics::SetSuperProperties(const AnalyticsProperties& properties) {
    Merge(State().superProperties, properties);
}

const AnalyticsProperties& Analytics::superProperties() {
    return State().superProperties;
}

void Analytics::Track(const std::string& eventName, const AnalyticsProperties& properties) {
    auto& state = State();
    Event event;
    event.name = eventName;
    // The super properties go in first so that the event's own values overwrite them in the merge.
    event.properties = state.superProperties;
    Merge(event.properties, properties);
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    nlohmann::ordered_json body{{"appid", state.appId},
                                {"event", eventName},
                                {"time", now.count()},
                                {"properties", ToJson(event.properties)}};
    event.body = body.dump();
    if (!state.started)
        Debug::LogWarning("Analytics: \"" + eventName + "\" tracked before the SDK started; not sent");
    // A started SDK with an empty server URL or no current player also only records the event,
    // without a warning.
    const bool send = state.started && !state.serverUrl.empty() && Player::Current();
    event.sent = send;
    // Stored before the post is made; "sent" therefore says that a post was attempted, not that it
    // arrived.
    state.events.push_back(event);
    if (!send) return;
    auto request = WebRequest::PostRaw(state.serverUrl, event.body, "application/json");
    // Captured by value for the comparison in the callback: a post made in generation 0 and
    // answered after a Reset finds generation 1 and is ignored.
    const int generation = state.generation;
    request->SendWebRequest()->OnCompleted([generation](AsyncOperation& operation) {
        auto& s = State();
        if (s.generation != generation) return;
        const auto& request = static_cast<WebRequestAsyncOperation&>(operation).webRequest();
        if (request && request->result() == WebRequestResult::Success) {
            ++s.delivered;
        } else {
            ++s.failed;
            Debug::LogWarning("Analytics: sending failed: " +
                              (request ? request->error() : std::string("no request")));
        }
    });
}

const std::vector<Analytics::Event>& Analytics::trackedEvents() {
    return State().events;
}
int Analytics::deliveredCount() {
    return State().delivered;
}
int Analytics::failedCount() {
    return State().failed;
}

void Analytics::Reset() {
    auto& state = State();
    // Carried over the clearing below. If it fell back to 0, late answers to old posts could match
    // again and be counted.
    const int generation = state.generation + 1;
    state = AnalyticsState{};
    state.generation = generation;
}

namespace {
const ResetRegistration kAnalyticsReset{"Analytics", [] { Analytics::Reset(); }};
}  // namespace

}  // namespace Sdk
