#pragma once

// For the engine's .cpp files only: builds FieldValues from an already parsed JSON object.
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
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
