/*
 * Checks one release entry and either throws a CommandError at the first violation or returns a
 * list of warnings. CheckEntry first runs the type table over the members that are present, so the
 * value checks after it can call get<T>() without a type mismatch. Absent members pass the table,
 * which is why the address lists and "appver" are tested for presence on their own.
 */
#include "apps/hotboot/publish_entry.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "apps/hotboot/command_error.hpp"

namespace Hotboot {
namespace {

using Json = nlohmann::ordered_json;

// CheckType holds one case per kind and no default, so a new kind without a case there would
// accept any value.
enum class Kind { Addresses, Integer, Text, Switch };

// The members the client reads and their JSON types (docs/publish.md lists them).
constexpr std::pair<std::string_view, Kind> kMembers[] = {
    {"api", Kind::Addresses},         {"cdn", Kind::Addresses},         {"getIntercept", Kind::Addresses},
    {"getWlAll", Kind::Addresses},    {"checkIpInWl", Kind::Addresses}, {"resv", Kind::Integer},
    {"zipVersion", Kind::Integer},    {"zipSize", Kind::Text},          {"appver", Kind::Text},
    {"appuri", Kind::Text},           {"announcement", Kind::Text},     {"weburl", Kind::Text},
    {"guideEnable", Kind::Integer},   {"updateEnabled", Kind::Switch},  {"codeExchangeEnabled", Kind::Switch},
    {"notifyUrl", Kind::Text},        {"sdkUrl", Kind::Text},           {"scriptVideoEnabled", Kind::Switch},
    {"drawAnimSwitch", Kind::Switch}, {"localTime", Kind::Integer},     {"activeImageId", Kind::Integer},
    {"runmarquee", Kind::Text},       {"canReport", Kind::Integer},     {"checkMaintaince", Kind::Switch},
};

// Never returns, so code after a call may rely on the condition that was tested.
[[noreturn]] void Refuse(std::string_view member, const std::string& problem) {
    throw CommandError("entry member \"" + std::string(member) + "\": " + problem);
}

bool IsInt32(const Json& value) {
    // Unsigned values are compared as unsigned first: read as int64, one of 2^63 or more could
    // turn negative and slip under the limit. 3000000000 is above 2147483647 and fails here.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max();
    // Floating-point values end here, even whole ones such as 3.0.
    if (!value.is_number_integer()) return false;
    const auto number = value.get<std::int64_t>();
    return number >= std::numeric_limits<std::int32_t>::min() &&
           number <= std::numeric_limits<std::int32_t>::max();
}

void CheckType(std::string_view member, Kind kind, const Json& value) {
    switch (kind) {
        case Kind::Addresses:
            // An empty array passes; CheckEntry refuses it for "api" and "cdn" only.
            if (!value.is_array()) Refuse(member, "expected an array of strings");
            for (const auto& element : value)
                if (!element.is_string())
                    Refuse(member, "expected an array of strings, found " + element.dump());
            return;
        case Kind::Integer:
            if (!IsInt32(value)) Refuse(member, "expected a 32-bit integer, found " + value.dump());
            return;
        case Kind::Text:
            if (!value.is_string()) Refuse(member, "expected a string, found " + value.dump());
            return;
        case Kind::Switch:
            if (!value.is_boolean()) Refuse(member, "expected true or false, found " + value.dump());
            return;
    }
}

bool IsHttpAddress(const std::string& text) {
    // 7 and 8 are the prefix lengths, so a bare scheme with nothing after it fails.
    return (text.starts_with("http://") && text.size() > 7) ||
           (text.starts_with("https://") && text.size() > 8);
}

// "zipSize" is shown in the download question as a number of gigabytes.
bool IsSizeText(const std::string& text) {
    // Keeps out signs, exponents, blanks and words like "inf", which stod would accept.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    std::size_t parsed = 0;
    try {
        const double size = std::stod(text, &parsed);
        // stod stops at the first character it cannot use: "1.2.3" passes the filter above, but
        // only 3 of its 5 characters are parsed.
        return parsed == text.size() && std::isfinite(size);
    } catch (const std::exception&) {
        // stod throws for text without a digit, such as ".", and for a number too large for a
        // double.
        return false;
    }
}

}  // namespace

std::vector<std::string> CheckEntry(const Json& entry, const std::string& appVersion) {
    // Members outside the table are not looked at. The contains() test must come first, because
    // operator[] on a const object requires the key to exist.
    for (const auto& [member, kind] : kMembers)
        if (entry.contains(member)) CheckType(member, kind, entry[std::string(member)]);

    // An entry that is not an object contains no member, so it is refused here for "api".
    for (std::string_view member : {"api", "cdn"}) {
        const std::string name(member);
        if (!entry.contains(name) || entry[name].empty()) {
            Refuse(member, member == "api"
                               ? "the client needs at least one connector address"
                               : "the client needs at least one download address (give --base URL)");
        }
    }
    for (const auto& base : entry["cdn"])
        if (!IsHttpAddress(base.get<std::string>()))
            Refuse("cdn", base.get<std::string>() + " is no http:// or https:// address");
    // The type pass has already bounded both to 32 bits, so only the sign is left to test.
    for (std::string_view member : {"resv", "zipVersion"})
        if (entry.contains(member) && entry[std::string(member)].get<std::int64_t>() < 0)
            Refuse(member, "must not be negative (it names a folder of the CDN)");
    if (entry.contains("zipSize") && !IsSizeText(entry["zipSize"].get<std::string>()))
        Refuse("zipSize", "expected a number of gigabytes as text, found " + entry["zipSize"].dump());
    if (!entry.contains("appver") || entry["appver"].get<std::string>().empty())
        Refuse("appver", "the client stops before the update without the application version it may run");

    std::vector<std::string> warnings;
    const std::string appver = entry["appver"].get<std::string>();
    // Compares text, not version order: "1.0" and "1.0.0" count as different.
    if (appver != appVersion) {
        warnings.push_back("entry member \"appver\" is \"" + appver + "\": clients of " + appVersion +
                           " are sent to \"appuri\" for a new application and get no resource update");
    }
    if (entry.contains("updateEnabled") && !entry["updateEnabled"].get<bool>())
        warnings.push_back("entry member \"updateEnabled\" is false: clients skip the resource update");
    if (!entry.contains("zipVersion")) {
        warnings.push_back(
            "the entry names no first-package archive: a fresh installation cannot start (publish once with "
            "--zip)");
    }
    return warnings;
}

}  // namespace Hotboot
