// The check of an entry of "versions.json" when it is fetched: an entry that would make a typed
// getter throw later (inside a listener, where the start would idle) is refused up front.
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "launcher/network_lines.hpp"
#include "launcher/remote_configuration.hpp"

namespace {

using Json = nlohmann::json;

enum class Kind { Strings, Addresses, Integer, Version, Size, String, Address, Boolean };

struct Member {
    const char* name;
    Kind kind;
};

// Every member this system reads, with the form it must have.
constexpr Member kMembers[] = {
    {"api", Kind::Strings},          {"cdn", Kind::Addresses},           {"getIntercept", Kind::Strings},
    {"getWlAll", Kind::Strings},     {"checkIpInWl", Kind::Strings},     {"resv", Kind::Version},
    {"zipVersion", Kind::Version},   {"zipSize", Kind::Size},            {"appver", Kind::String},
    {"appuri", Kind::String},        {"announcement", Kind::Address},    {"weburl", Kind::String},
    {"guideEnable", Kind::Integer},  {"updateEnabled", Kind::Boolean},   {"codeExchangeEnabled", Kind::Boolean},
    {"notifyUrl", Kind::String},     {"sdkUrl", Kind::String},           {"scriptVideoEnabled", Kind::Boolean},
    {"drawAnimSwitch", Kind::Boolean}, {"localTime", Kind::Integer},     {"activeImageId", Kind::Integer},
    {"runmarquee", Kind::String},    {"canReport", Kind::Integer},       {"checkMaintaince", Kind::Boolean},
};

// A whole number in the range of a 32-bit signed integer (true and 5.0 are not).
bool IsInt32(const Json& value, std::int64_t lowest) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max();
    if (!value.is_number_integer()) return false;
    const auto number = value.get<std::int64_t>();
    return number >= lowest && number <= std::numeric_limits<std::int32_t>::max();
}

// A size in gigabytes as the prompt shows it: a finite, non-negative decimal number.
bool IsSize(const std::string& text) {
    double number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::fixed);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && std::isfinite(number) &&
           number >= 0;
}

// What is wrong with one member's value, or empty.
std::string Problem(const Json& value, Kind kind) {
    switch (kind) {
        case Kind::Strings:
        case Kind::Addresses:
            if (!value.is_array()) return "expected an array of strings";
            for (const auto& element : value) {
                if (!element.is_string()) return "expected an array of strings";
                if (kind == Kind::Addresses && !NetworkLines::IsWebAddress(element.get<std::string>()))
                    return "expected http or https addresses";
            }
            return {};
        case Kind::Integer: return IsInt32(value, std::numeric_limits<std::int32_t>::min()) ? "" : "expected a whole number";
        case Kind::Version: return IsInt32(value, 0) ? "" : "expected a whole number from 0 to 2147483647";
        case Kind::Size:
            return value.is_string() && IsSize(value.get<std::string>()) ? "" : "expected a size in gigabytes such as \"0.5\"";
        case Kind::String: return value.is_string() ? "" : "expected a string";
        case Kind::Address:
            if (!value.is_string()) return "expected a string";
            // Empty means none.
            return value.get<std::string>().empty() || NetworkLines::IsWebAddress(value.get<std::string>())
                       ? ""
                       : "expected an http or https address";
        case Kind::Boolean: return value.is_boolean() ? "" : "expected true or false";
    }
    return {};
}

// The value for a message: its JSON text, shortened.
std::string Shown(const Json& value) {
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (text.size() > 80) text = text.substr(0, 77) + "...";
    return text;
}

}  // namespace

std::optional<std::string> RemoteConfiguration::Refusal(const nlohmann::json& entry) {
    if (!entry.is_object()) return "expected a JSON object";
    for (const auto& [name, kind] : kMembers) {
        const auto it = entry.find(name);
        if (it == entry.end()) continue;
        if (const std::string problem = Problem(*it, kind); !problem.empty())
            return "member \"" + std::string(name) + "\": " + problem + ", not " + Shown(*it);
    }
    // Without connector addresses the entry cannot lead anywhere, on no line.
    const auto api = entry.find("api");
    if (api == entry.end() || api->empty()) return "member \"api\": expected at least one connector address";
    return std::nullopt;
}
