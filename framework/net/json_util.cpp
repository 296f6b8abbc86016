#include "framework/net/json_util.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>

#include "framework/log/rd.hpp"

namespace Framework::Networking {
namespace {

const nlohmann::json* Member(const nlohmann::json* jsonData, const std::string& key) {
    if (!jsonData || !jsonData->is_object()) return nullptr;
    auto it = jsonData->find(key);
    return it == jsonData->end() ? nullptr : &*it;
}

void LogMissing(const std::string& key) { Log::RD::LogError("jsondata key " + key + " not found"); }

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
        return v.is_number_unsigned() ? v.get<std::uint64_t>() > 0 : v.get<std::int64_t>() > 0;
    });
}

bool JsonUtil::TryGetInt(const nlohmann::json* jsonData, const std::string& key, std::int32_t& ret, std::int32_t defaultVal) {
    return TryGet(jsonData, key, ret, defaultVal, [](const nlohmann::json& v) { return v.get<std::int32_t>(); });
}

bool JsonUtil::TryGetString(const nlohmann::json* jsonData, const std::string& key, std::string& ret,
                            const std::string& defaultVal) {
    return TryGet(jsonData, key, ret, defaultVal, [](const nlohmann::json& v) { return v.get<std::string>(); });
}

bool JsonUtil::TryGetData(const nlohmann::json* jsonData, const std::string& key, const nlohmann::json*& ret) {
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
    if (jsonData && jsonData->is_array() && index >= 0 && static_cast<std::size_t>(index) < jsonData->size()) {
        ret = &(*jsonData)[static_cast<std::size_t>(index)];
        return true;
    }
    ret = nullptr;
    Log::RD::LogError("jsondata is null or index " + std::to_string(index) + " out of range");
    return false;
}

}  // namespace Framework::Networking
