/*
 * Converts DataNode trees to JSON text and back, using the nlohmann library only inside this
 * source. Writing copies the tree into an ordered JSON value and dumps it; reading parses the text
 * into such a value and copies that into nodes. The ordered kind keeps members in insertion order,
 * which the field lists rely on.
 */
#include "framework/core/data_reflection.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Framework::Data {

namespace {

using Json = nlohmann::ordered_json;

Json ToJson(const DataNode& node) {
    return std::visit(
        [](const auto& value) -> Json {
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, DataNode::Array>) {
                Json array = Json::array();
                for (const auto& item : value) array.push_back(ToJson(item));
                return array;
            } else if constexpr (std::is_same_v<V, DataNode::Object>) {
                Json object = Json::object();
                // A name that occurs twice keeps its first position but takes the later value.
                for (const auto& [name, item] : value) object[name] = ToJson(item);
                return object;
            } else {
                return Json(value);
            }
        },
        node.value);
}

DataNode FromJson(const Json& json) {
    switch (json.type()) {
        case Json::value_t::boolean: return {json.get<bool>()};
        case Json::value_t::number_integer: return {json.get<std::int64_t>()};
        // The parser gives non-negative integers as unsigned, so 5 arrives here and -5 in the
        // signed case; code that reads nodes has to accept both.
        case Json::value_t::number_unsigned: return {json.get<std::uint64_t>()};
        case Json::value_t::number_float: return {json.get<double>()};
        case Json::value_t::string: return {json.get<std::string>()};
        case Json::value_t::array: {
            DataNode::Array array;
            array.reserve(json.size());
            for (const auto& item : json) array.push_back(FromJson(item));
            return {std::move(array)};
        }
        case Json::value_t::object: {
            DataNode::Object object;
            object.reserve(json.size());
            for (const auto& [key, item] : json.items()) object.push_back(DataMember{key, FromJson(item)});
            return {std::move(object)};
        }
        default: return {nullptr};
    }
}

}  // namespace

// Goes through text: to_chars without a precision writes the shortest digits that identify the
// float, and reading them as a double gives the result, so 2.7f becomes "2.7" and then the double
// 2.7. NaN and infinity are returned unchanged.
double FloatForJson(float value) {
    if (!std::isfinite(value)) return value;
    char text[32];
    const auto written = std::to_chars(std::begin(text), std::end(text), value);
    double widened = value;
    std::from_chars(std::begin(text), written.ptr, widened);
    return widened;
}

std::string WriteJson(const DataNode& node) {
    // Invalid UTF-8 in a string is replaced rather than thrown: a text the user typed must not make
    // a request body impossible to write.
    return ToJson(node).dump(-1, ' ', false, Json::error_handler_t::replace);
}

DataNode ParseJson(std::string_view text) {
    // The tree is walked recursively: text from a server must not nest deep enough to exhaust the stack.
    bool tooDeep = false;
    // Once the limit is passed, the callback rejects everything that follows, so no deeper values
    // are kept. Parsing still runs to the end of the text, and a syntax error found there is
    // reported instead of the depth.
    const Json::parser_callback_t depthGuard = [&](int depth, Json::parse_event_t, Json&) {
        if (depth > MaxJsonDepth) tooDeep = true;
        return !tooDeep;
    };
    Json json;
    try {
        json = Json::parse(text, depthGuard);
    } catch (const Json::exception& error) {  // a syntax error, or a number out of range
        // Rethrown as a standard exception so that callers need not know the JSON library.
        throw std::invalid_argument(std::string("malformed JSON text: ") + error.what());
    }
    if (tooDeep)
        throw std::invalid_argument("malformed JSON text: nested deeper than " + std::to_string(MaxJsonDepth) +
                                    " levels");
    // Reached only after the depth check, which bounds the recursion of FromJson.
    return FromJson(json);
}

}  // namespace Framework::Data
