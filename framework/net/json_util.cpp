#include "framework/net/json_util.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

#include "framework/log/rd.hpp"

namespace Framework::Networking {
namespace {

const nlohmann::json* Member(const nlohmann::json* jsonData, const std::string& key) {
    // A null pointer or a non-object counts as a missing key, so a lookup can follow an earlier
    // miss. A member whose value is JSON null is still found.
    if (!jsonData || !jsonData->is_object()) return nullptr;
    auto it = jsonData->find(key);
    return it == jsonData->end() ? nullptr : &*it;
}

// The reader's own error for a number that is no whole number, rather than a silently cut value.
void RequireWholeNumber(const nlohmann::json& value) {
    // The reader would take true as 1.
    if (value.is_boolean()) throw nlohmann::json::type_error::create(302, "type must be number, but is boolean", &value);
    if (value.is_number_float())
        throw nlohmann::json::type_error::create(302, "type must be an integer, but is a fraction", &value);
}

// The same for a whole number past the range of int: 4294967297 must not read as 1.
void RequireInt32(const nlohmann::json& value) {
    RequireWholeNumber(value);
    using Limits = std::numeric_limits<std::int32_t>;
    bool fits = true;  // not a number: get reports the type
    // Must come before the signed test, since is_number_integer is also true for unsigned values
    // and 2^63 would read as negative there. 4294967297 exceeds 2147483647, so fits becomes false.
    if (value.is_number_unsigned()) {
        fits = value.get<std::uint64_t>() <= static_cast<std::uint64_t>(Limits::max());
    } else if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        fits = number >= Limits::min() && number <= Limits::max();
    }
    if (!fits)
        throw nlohmann::json::out_of_range::create(406, "integer " + value.dump() + " is out of the range of int",
                                                   &value);
}

void LogMissing(const std::string& key) { Log::RD::LogError("jsondata key " + key + " not found"); }

// The default is for absent members alone: a found one goes through convert, and if that throws,
// ret keeps its old value and nothing is logged.
template <class T, class Convert>
bool TryGet(const nlohmann::json* jsonData, const std::string& key, T& ret, const T& defaultVal, Convert convert) {
    if (const auto* member = Member(jsonData, key)) {
        ret = convert(*member);
        return true;
    }
    ret = defaultVal;
    LogMissing(key);
    return false;
}

}  // namespace

bool JsonUtil::TryGetBool(const nlohmann::json* jsonData, const std::string& key, bool& ret, bool defaultVal) {
    return TryGet(jsonData, key, ret, defaultVal, [](const nlohmann::json& v) { return v.get<bool>(); });
}

bool JsonUtil::TryIntGetBool(const nlohmann::json* jsonData, const std::string& key, bool& ret, bool defaultVal) {
    // Unsigned numbers are compared as such: 2^63 and above would read as negative.
    return TryGet(jsonData, key, ret, defaultVal, [](const nlohmann::json& v) {
        // Without this, 0.5 would be cut to 0 and answered as false.
        RequireWholeNumber(v);
        return v.is_number_unsigned() ? v.get<std::uint64_t>() > 0 : v.get<std::int64_t>() > 0;
    });
}

bool JsonUtil::TryGetInt(const nlohmann::json* jsonData, const std::string& key, std::int32_t& ret, std::int32_t defaultVal) {
    return TryGet(jsonData, key, ret, defaultVal, [](const nlohmann::json& v) { return ToInt32(v); });
}

bool JsonUtil::TryGetString(const nlohmann::json* jsonData, const std::string& key, std::string& ret,
                            const std::string& defaultVal) {
    return TryGet(jsonData, key, ret, defaultVal, [](const nlohmann::json& v) { return v.get<std::string>(); });
}

std::int32_t JsonUtil::ToInt32(const nlohmann::json& value) {
    RequireInt32(value);
    return value.get<std::int32_t>();
}

bool JsonUtil::TryGetData(const nlohmann::json* jsonData, const std::string& key, const nlohmann::json*& ret) {
    // A present JSON null makes this true with a pointer to that null, so callers must still check
    // the type.
    ret = Member(jsonData, key);
    if (!ret) LogMissing(key);
    return ret != nullptr;
}

bool JsonUtil::TryGetArray(const nlohmann::json* jsonData, const std::string& key, const nlohmann::json*& ret) {
    const auto* member = Member(jsonData, key);
    ret = member && member->is_array() ? member : nullptr;
    if (!member) LogMissing(key);
    return ret != nullptr;
}

bool JsonUtil::TryGetArrayElement(const nlohmann::json* jsonData, int index, const nlohmann::json*& ret) {
    // Checked first because indexing a const array past its end is undefined in this library; with
    // three elements, 0 to 2 pass.
    if (jsonData && jsonData->is_array() && index >= 0 && static_cast<std::size_t>(index) < jsonData->size()) {
        ret = &(*jsonData)[static_cast<std::size_t>(index)];
        return true;
    }
    ret = nullptr;
    Log::RD::LogError("jsondata is null or index " + std::to_string(index) + " out of range");
    return false;
}

}  // namespace Framework::Networking
