#pragma once

// The JSON form of messages (their ToString): field names in lowerCamelCase, fields holding their
// defaults left out, maps as objects in map order. Included by the messages' .cpp files only.

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

namespace Framework::Protobuf {

using Json = nlohmann::ordered_json;

// Floats print with the shortest digits that give the float back (0.1, not 0.10000000149...);
// NaN and the infinities, which JSON numbers cannot hold, as the strings "NaN", "Infinity".
inline Json FloatToJson(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char digits[32];
    auto end = std::to_chars(digits, digits + sizeof digits - 1, value).ptr;
    *end = '\0';
    return std::strtod(digits, nullptr);
}

// Adds a member whose key the caller knows to be new (a map field's keys are unique), skipping the
// linear search for duplicates that assigning through operator[] makes.
inline void AppendMember(Json& object, std::string key, Json value) {
    auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    members.emplace_back(std::move(key), std::move(value));
}

inline std::string DumpJson(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace Framework::Protobuf
