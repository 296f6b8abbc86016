#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/math_types.hpp"

namespace Engine {

// The field values of one component in a template or scene description: a read-only JSON object.
// Copies share the same data.
class FieldValues {
public:
    FieldValues();
    // Nullopt (with the reason in `error`) unless the text is one JSON object.
    static std::optional<FieldValues> Parse(std::string_view json, std::string* error = nullptr);

    bool empty() const;
    bool Has(std::string_view key) const;
    std::vector<std::string> Keys() const;

    // Each Read sets `out` and answers true when the field exists with a fitting JSON type. A field
    // of another type leaves `out` unchanged and writes a warning naming the field to the engine log.
    // Vector2/Vector3 are arrays of two/three numbers, Rect an array [x, y, width, height].
    bool Read(std::string_view key, std::string& out) const;
    bool Read(std::string_view key, bool& out) const;
    bool Read(std::string_view key, int& out) const;
    bool Read(std::string_view key, long long& out) const;
    bool Read(std::string_view key, float& out) const;
    bool Read(std::string_view key, double& out) const;
    bool Read(std::string_view key, std::vector<std::string>& out) const;
    bool Read(std::string_view key, std::vector<int>& out) const;
    bool Read(std::string_view key, std::vector<float>& out) const;
    bool Read(std::string_view key, Vector2& out) const;
    bool Read(std::string_view key, Vector3& out) const;
    bool Read(std::string_view key, Rect& out) const;
    bool Read(std::string_view key, FieldValues& out) const;  // a nested object

    // An enumeration stored as its integer; false (and `out` left alone) outside [0, last].
    template <class Enum>
    bool ReadEnum(std::string_view key, Enum& out, Enum last) const {
        int value = 0;
        if (!Read(key, value) || value < 0 || value > static_cast<int>(last)) return false;
        out = static_cast<Enum>(value);
        return true;
    }

    template <class T>
    T Get(std::string_view key, T fallback) const {
        Read(key, fallback);
        return fallback;
    }

    // The whole object, or one field, as JSON text (nullopt for a missing field).
    std::string ToJson() const;
    std::optional<std::string> JsonOf(std::string_view key) const;

    // Where the values come from ("Panel/Label"), for warnings.
    const std::string& context() const;

    struct Impl;

private:
    friend struct FieldValuesAccess;
    explicit FieldValues(std::shared_ptr<const Impl> impl) : _impl(std::move(impl)) {}
    std::shared_ptr<const Impl> _impl;
};

}  // namespace Engine
