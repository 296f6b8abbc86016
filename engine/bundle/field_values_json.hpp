#pragma once

// For the engine's .cpp files only: builds FieldValues from an already parsed JSON object.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/bundle/field_values.hpp"

namespace Engine {

struct FieldValues::Impl {
    nlohmann::json object;
    std::string context;
};

// Parsing is iterative, but copying and printing a JSON value recurse once per level: documents
// nested deeper than this are refused.
constexpr int kMaxJsonDepth = 512;
// Nullopt with the reason in `error` for invalid or too deeply nested JSON.
std::optional<nlohmann::json> ParseLimitedJson(std::string_view text, std::string* error);

// Reads JSON text once without building it (so in time linear in its length, which the library's
// parse with a callback is not): whether it is valid, nests at most kMaxJsonDepth levels and holds
// at most `maxValues` values (each number, string, boolean, null, array and object counts one).
// It stops at the first value past a limit. `onKey`, when given, sees every object key in text
// order with its depth (1 for the keys of the outermost object).
enum class JsonShape { Fits, Invalid, TooDeep, TooManyValues };
JsonShape CheckJsonShape(std::string_view text, std::size_t maxValues = SIZE_MAX,
                         const std::function<void(int depth, const std::string& key)>& onKey = {});

// Adds a member whose key the caller knows to be new, without the linear search for an equal key
// that adding through operator[] makes (which grows with the square of the members).
inline void AppendNewMember(nlohmann::ordered_json& object, std::string key, nlohmann::ordered_json value) {
    auto& members =
        static_cast<nlohmann::ordered_json::object_t::Container&>(object.get_ref<nlohmann::ordered_json::object_t&>());
    members.emplace_back(std::move(key), std::move(value));
}

// A JSON number that a float holds: finite and within the float's range.
template <class Json>
bool FitsFloat(const Json& value) {
    if (!value.is_number()) return false;
    const double number = value.template get<double>();
    return std::isfinite(number) && std::fabs(number) <= std::numeric_limits<float>::max();
}

struct FieldValuesAccess {
    static FieldValues Make(nlohmann::json object, std::string context) {
        return FieldValues(std::make_shared<const FieldValues::Impl>(
            FieldValues::Impl{std::move(object), std::move(context)}));
    }
};

}  // namespace Engine
