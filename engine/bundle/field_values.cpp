#include "engine/bundle/field_values.hpp"

#include <limits>

#include "engine/bundle/field_values_json.hpp"
#include "engine/debug_log.hpp"

namespace Engine {
namespace {
using Json = nlohmann::json;

const FieldValues::Impl& EmptyImpl() {
    static const FieldValues::Impl empty{Json::object(), ""};
    return empty;
}

template <class Check>
bool NumbersOf(const Json& value, std::size_t count, Check check) {
    if (!value.is_array() || (count != 0 && value.size() != count)) return false;
    for (const auto& item : value)
        if (!check(item)) return false;
    return true;
}

bool IsInt(const Json& value) {
    if (value.is_number_unsigned()) return value.get<unsigned long long>() <= std::numeric_limits<int>::max();
    if (!value.is_number_integer()) return false;
    const auto v = value.get<long long>();
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}
}  // namespace

std::optional<Json> ParseLimitedJson(std::string_view text, std::string* error) {
    bool tooDeep = false;
    Json::parser_callback_t limit = [&tooDeep](int level, Json::parse_event_t, Json&) {
        if (level > kMaxJsonDepth) tooDeep = true;
        return true;
    };
    Json json = Json::parse(text, limit, false);
    if (tooDeep) {
        if (error) *error = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return std::nullopt;
    }
    if (json.is_discarded()) {
        if (error) *error = "not valid JSON";
        return std::nullopt;
    }
    return json;
}

FieldValues::FieldValues() = default;

std::optional<FieldValues> FieldValues::Parse(std::string_view json, std::string* error) {
    auto parsed = ParseLimitedJson(json, error);
    if (!parsed) return std::nullopt;
    if (!parsed->is_object()) {
        if (error) *error = "field values are not a JSON object";
        return std::nullopt;
    }
    return FieldValuesAccess::Make(std::move(*parsed), "");
}

bool FieldValues::empty() const {
    return !_impl || _impl->object.empty();
}

bool FieldValues::Has(std::string_view key) const {
    return _impl && _impl->object.contains(key);
}

std::vector<std::string> FieldValues::Keys() const {
    std::vector<std::string> keys;
    if (_impl)
        for (const auto& item : _impl->object.items()) keys.push_back(item.key());
    return keys;
}

const std::string& FieldValues::context() const {
    return (_impl ? *_impl : EmptyImpl()).context;
}

std::string FieldValues::ToJson() const {
    return (_impl ? *_impl : EmptyImpl()).object.dump();
}

std::optional<std::string> FieldValues::JsonOf(std::string_view key) const {
    if (!Has(key)) return std::nullopt;
    return _impl->object.find(key)->dump();
}

namespace {
// Looks the field up; a field of the wrong shape is reported and skipped.
template <class Fits, class Assign>
bool ReadField(const FieldValues::Impl* impl, std::string_view key, const char* expected, Fits fits,
               Assign assign) {
    if (!impl) return false;
    auto it = impl->object.find(key);
    if (it == impl->object.end()) return false;
    if (!fits(*it)) {
        Debug::LogWarning("field '" + std::string(key) + "'" +
                          (impl->context.empty() ? "" : " of " + impl->context) + " is not " + expected +
                          "; it keeps its value");
        return false;
    }
    assign(*it);
    return true;
}
}  // namespace

bool FieldValues::Read(std::string_view key, std::string& out) const {
    return ReadField(
        _impl.get(), key, "a string", [](const Json& v) { return v.is_string(); },
        [&](const Json& v) { out = v.get<std::string>(); });
}

bool FieldValues::Read(std::string_view key, bool& out) const {
    return ReadField(
        _impl.get(), key, "a boolean", [](const Json& v) { return v.is_boolean(); },
        [&](const Json& v) { out = v.get<bool>(); });
}

bool FieldValues::Read(std::string_view key, int& out) const {
    return ReadField(_impl.get(), key, "a 32-bit integer", IsInt, [&](const Json& v) { out = v.get<int>(); });
}

bool FieldValues::Read(std::string_view key, long long& out) const {
    return ReadField(
        _impl.get(), key, "an integer",
        [](const Json& v) {
            return v.is_number_integer() &&
                   (!v.is_number_unsigned() ||
                    v.get<unsigned long long>() <= std::numeric_limits<long long>::max());
        },
        [&](const Json& v) { out = v.get<long long>(); });
}

bool FieldValues::Read(std::string_view key, float& out) const {
    return ReadField(
        _impl.get(), key, "a number", [](const Json& v) { return v.is_number(); },
        [&](const Json& v) { out = v.get<float>(); });
}

bool FieldValues::Read(std::string_view key, double& out) const {
    return ReadField(
        _impl.get(), key, "a number", [](const Json& v) { return v.is_number(); },
        [&](const Json& v) { out = v.get<double>(); });
}

bool FieldValues::Read(std::string_view key, std::vector<std::string>& out) const {
    return ReadField(
        _impl.get(), key, "an array of strings",
        [](const Json& v) { return NumbersOf(v, 0, [](const Json& i) { return i.is_string(); }); },
        [&](const Json& v) { out = v.get<std::vector<std::string>>(); });
}

bool FieldValues::Read(std::string_view key, std::vector<int>& out) const {
    return ReadField(
        _impl.get(), key, "an array of 32-bit integers", [](const Json& v) { return NumbersOf(v, 0, IsInt); },
        [&](const Json& v) { out = v.get<std::vector<int>>(); });
}

bool FieldValues::Read(std::string_view key, std::vector<float>& out) const {
    return ReadField(
        _impl.get(), key, "an array of numbers",
        [](const Json& v) { return NumbersOf(v, 0, [](const Json& i) { return i.is_number(); }); },
        [&](const Json& v) { out = v.get<std::vector<float>>(); });
}

bool FieldValues::Read(std::string_view key, Vector2& out) const {
    return ReadField(
        _impl.get(), key, "an array of 2 numbers",
        [](const Json& v) { return NumbersOf(v, 2, [](const Json& i) { return i.is_number(); }); },
        [&](const Json& v) {
            out = Vector2{v[0].get<float>(), v[1].get<float>()};
        });
}

bool FieldValues::Read(std::string_view key, Vector3& out) const {
    return ReadField(
        _impl.get(), key, "an array of 3 numbers",
        [](const Json& v) { return NumbersOf(v, 3, [](const Json& i) { return i.is_number(); }); },
        [&](const Json& v) {
            out = Vector3{v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
        });
}

bool FieldValues::Read(std::string_view key, Rect& out) const {
    return ReadField(
        _impl.get(), key, "an array [x, y, width, height]",
        [](const Json& v) { return NumbersOf(v, 4, [](const Json& i) { return i.is_number(); }); },
        [&](const Json& v) {
            out = Rect{v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v[3].get<float>()};
        });
}

bool FieldValues::Read(std::string_view key, FieldValues& out) const {
    return ReadField(
        _impl.get(), key, "an object", [](const Json& v) { return v.is_object(); },
        [&](const Json& v) { out = FieldValuesAccess::Make(v, _impl->context + "." + std::string(key)); });
}

}  // namespace Engine
