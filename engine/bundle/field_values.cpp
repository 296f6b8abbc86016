/*
 * Checks JSON text for validity and depth before building it, then offers typed reads over the
 * resulting object. The parsed object and a context string for warnings are wrapped in an
 * immutable Impl that copies share. Each Read overload hands ReadField a type test and an
 * assignment, so a conversion runs only on a value that has passed its test. A default-constructed
 * FieldValues has no Impl and behaves as an empty object.
 */
#include "engine/bundle/field_values.hpp"

#include <limits>

#include "engine/bundle/field_values_json.hpp"
#include "engine/debug_log.hpp"

namespace Engine {
namespace {
using Json = nlohmann::json;

// Stands in for a missing Impl. Being static, it lets context() return a reference that outlives
// the call.
const FieldValues::Impl& EmptyImpl() {
    static const FieldValues::Impl empty{Json::object(), ""};
    return empty;
}

// A `count` of 0 accepts any length, including an empty array; otherwise the length must match
// exactly, so [1, 2, 3] fails for 2. `check` decides the element type, which need not be a number.
template <class Check>
bool NumbersOf(const Json& value, std::size_t count, Check check) {
    if (!value.is_array() || (count != 0 && value.size() != count)) return false;
    for (const auto& item : value)
        if (!check(item)) return false;
    return true;
}

bool IsInt(const Json& value) {
    // The library also reports unsigned values as integers, so they are tested first in their own
    // type. Read as long long, 18446744073709551615 would become -1 and pass the range test below.
    if (value.is_number_unsigned()) return value.get<unsigned long long>() <= std::numeric_limits<int>::max();
    if (!value.is_number_integer()) return false;
    const auto v = value.get<long long>();
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}
}  // namespace

namespace {
// Receives parse events and keeps only counters, so nothing is built. Returning false from a
// handler stops the parse, and `shape` then holds the reason. Scalars are counted when met and
// containers when they close: {"a": [1, 2]} counts 1, 2, the array and the object, four values in
// all.
class ShapeCheck final : public nlohmann::json_sax<Json> {
public:
    // `onKey` is kept by reference, so it must outlive this object.
    ShapeCheck(std::size_t maxValues, const std::function<void(int, const std::string&)>& onKey)
        : _maxValues(maxValues), _onKey(onKey) {}
    JsonShape shape = JsonShape::Fits;

    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool string(string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    bool key(string_t& name) override {
        if (_onKey) _onKey(_open, name);
        return Within(_open);
    }
    // The post-increment tests the number of containers around this one: the outermost is at depth
    // 0 and its members are at depth 1.
    bool start_object(std::size_t) override { return Within(_open++); }
    bool start_array(std::size_t) override { return Within(_open++); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    // Reached for malformed text only; a handler that returns false ends the parse without coming
    // here, so its verdict is not overwritten.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        shape = JsonShape::Invalid;
        return false;
    }

private:
    // An element inside `depth` open containers.
    bool Within(int depth) {
        if (depth <= kMaxJsonDepth) return true;
        shape = JsonShape::TooDeep;
        return false;
    }
    bool Counted() {
        // Counts before comparing: with a limit of 3, the fourth value stops the parse.
        if (++_values <= _maxValues) return true;
        shape = JsonShape::TooManyValues;
        return false;
    }
    // Depth is tested first, so a value that breaks both limits is reported as TooDeep.
    bool Value() { return Within(_open) && Counted(); }
    bool Close() {
        --_open;
        return Counted();
    }

    std::size_t _maxValues;
    const std::function<void(int, const std::string&)>& _onKey;
    std::size_t _values = 0;
    int _open = 0;
};
}  // namespace

JsonShape CheckJsonShape(std::string_view text, std::size_t maxValues,
                         const std::function<void(int, const std::string&)>& onKey) {
    ShapeCheck check(maxValues, onKey);
    // The parse is strict by default, so text left over after the first complete value makes it
    // fail.
    const bool complete = Json::sax_parse(text, &check);
    if (!complete && check.shape == JsonShape::Fits) return JsonShape::Invalid;
    return check.shape;
}

// Reads the text twice on purpose: the first pass refuses deep nesting before any tree exists, and
// the second builds the tree.
std::optional<Json> ParseLimitedJson(std::string_view text, std::string* error) {
    switch (CheckJsonShape(text)) {
        case JsonShape::Fits:
            // With exceptions turned off a failure would give a discarded value instead of
            // nullopt, but this text has just passed the same parser.
            return Json::parse(text, nullptr, false);
        case JsonShape::TooDeep:
            if (error) *error = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
            return std::nullopt;
        // Covers Invalid; TooManyValues does not arise, because the check above runs without a
        // value limit.
        default:
            if (error) *error = "not valid JSON";
            return std::nullopt;
    }
}

FieldValues::FieldValues() = default;

std::optional<FieldValues> FieldValues::Parse(std::string_view json, std::string* error) {
    auto parsed = ParseLimitedJson(json, error);
    if (!parsed) return std::nullopt;
    if (!parsed->is_object()) {
        if (error) *error = "field values are not a JSON object";
        return std::nullopt;
    }
    // The empty context makes warnings name the field alone, without an " of ..." part.
    return FieldValuesAccess::Make(std::move(*parsed), "");
}

bool FieldValues::empty() const {
    return !_impl || _impl->object.empty();
}

bool FieldValues::Has(std::string_view key) const {
    return _impl && _impl->object.contains(key);
}

// The JSON object is a sorted map, so the keys come in sorted order, not in the order of the text.
std::vector<std::string> FieldValues::Keys() const {
    std::vector<std::string> keys;
    if (_impl)
        for (const auto& item : _impl->object.items()) keys.push_back(item.key());
    return keys;
}

const std::string& FieldValues::context() const {
    return (_impl ? *_impl : EmptyImpl()).context;
}

// Without an Impl this gives "{}".
std::string FieldValues::ToJson() const {
    return (_impl ? *_impl : EmptyImpl()).object.dump();
}

std::optional<std::string> FieldValues::JsonOf(std::string_view key) const {
    if (!Has(key)) return std::nullopt;
    // Has() has already shown that `_impl` is set and the key exists, so find() cannot return the
    // end.
    return _impl->object.find(key)->dump();
}

namespace {
// Looks the field up; a field of the wrong shape is reported and skipped.
template <class Fits, class Assign>
bool ReadField(const FieldValues::Impl* impl, std::string_view key, const char* expected, Fits fits,
               Assign assign) {
    if (!impl) return false;
    auto it = impl->object.find(key);
    // A missing field is not an error: it gives false without a warning, and `out` keeps the
    // caller's default.
    if (it == impl->object.end()) return false;
    // A JSON null fits none of the Read overloads, so an explicit null is reported here, unlike an
    // absent field.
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
            // Signed values always fit a long long. Unsigned ones above 9223372036854775807 are
            // refused, since they would turn negative.
            return v.is_number_integer() &&
                   (!v.is_number_unsigned() ||
                    v.get<unsigned long long>() <= std::numeric_limits<long long>::max());
        },
        [&](const Json& v) { out = v.get<long long>(); });
}

// Integers count as numbers too, so 3 reads as 3.0f.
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

// One misfitting element rejects the whole array: ["a", 1] leaves `out` as it was, while []
// replaces it with an empty vector.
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

// The exact count of 2 is tested before the assignment, which makes the indexing there valid.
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
    // The nested object is copied into an Impl of its own, so it does not depend on this one's
    // lifetime. Its context grows by the key: "style" read from "Panel/Label" warns as
    // "Panel/Label.style". `_impl` is set here, because ReadField returns early without one.
    return ReadField(
        _impl.get(), key, "an object", [](const Json& v) { return v.is_object(); },
        [&](const Json& v) { out = FieldValuesAccess::Make(v, _impl->context + "." + std::string(key)); });
}

}  // namespace Engine
