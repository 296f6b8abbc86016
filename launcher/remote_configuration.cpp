/*
 * Keeps its own copy of one JSON entry and answers lookups by key from it. Both constructors pass
 * through Init, except for blank text, which leaves _data null. The getters ask Contains first, so
 * a null entry, an entry that is not an object and an absent key all end in the caller's default
 * or an emptied list.
 */
#include "launcher/remote_configuration.hpp"

#include <nlohmann/json.hpp>

#include "framework/log/d.hpp"
#include "framework/log/rd.hpp"
#include "framework/net/json_util.hpp"

using Framework::Log::D;
using Framework::Log::RD;
using Framework::Networking::JsonUtil;

RemoteConfiguration::RemoteConfiguration(const nlohmann::json& value) { Init(value); }

RemoteConfiguration::RemoteConfiguration(std::string_view text) {
    if (text.empty() || text == "null") {
        D::LogError("远程配置获取失败");
        RD::Log("远程配置获取失败");
        return;
    }
    RD::Log("远程配置");
    RD::Log(text);
    Init(nlohmann::json::parse(text));
}

RemoteConfiguration::~RemoteConfiguration() = default;

void RemoteConfiguration::Init(const nlohmann::json& value) {
    // A copy, because the source may be a member of a document that lives shorter than this
    // object.
    _data = std::make_unique<nlohmann::json>(value);
    // An absent or non-array member leaves the target nullopt, while [] gives a present but empty
    // vector.
    auto fill = [this](const char* key, StringArray& target) {
        if (!Contains(key)) return;
        const auto& member = _data->at(key);
        if (!member.is_array()) return;
        std::vector<std::string> values;
        values.reserve(member.size());
        for (const auto& element : member) values.push_back(element.get<std::string>());
        // Assigned after the loop, so an element that is not a string throws before the target
        // changes.
        target = std::move(values);
    };
    fill("api", _apis);
    fill("cdn", _cdns);
    fill("getIntercept", _intercept);
    fill("getWlAll", _wl);
    fill("checkIpInWl", _ipWl);
}

// Guards the at() calls of the getters. A key whose value is JSON null still counts as present, so
// GetString then throws instead of giving the default.
bool RemoteConfiguration::Contains(const std::string& key) const {
    return _data && _data->is_object() && _data->contains(key);
}

std::optional<std::string> RemoteConfiguration::GetString(const std::string& key,
                                                          std::optional<std::string> defaultValue) const {
    if (!Contains(key)) return defaultValue;
    return _data->at(key).get<std::string>();
}

std::int32_t RemoteConfiguration::GetInt(const std::string& key, std::int32_t defaultValue) const {
    if (!Contains(key)) return defaultValue;
    return JsonUtil::ToInt32(_data->at(key));
}

bool RemoteConfiguration::GetBool(const std::string& key, bool defaultValue) const {
    if (!Contains(key)) return defaultValue;
    return _data->at(key).get<bool>();
}

nlohmann::json RemoteConfiguration::GetJsonData(const std::string& key, const nlohmann::json& defaultValue) const {
    if (!Contains(key)) return defaultValue;
    return _data->at(key);
}

void RemoteConfiguration::GetStringArray(const std::string& key, std::vector<std::string>& list) const {
    // Cleared before the checks, so old contents never survive an absent key.
    list.clear();
    if (!Contains(key) || !_data->at(key).is_array()) return;
    for (const auto& element : _data->at(key)) list.push_back(element.get<std::string>());
}

void RemoteConfiguration::GetUintArray(const std::string& key, std::vector<std::uint32_t>& list) const {
    list.clear();
    if (!Contains(key) || !_data->at(key).is_array()) return;
    // Goes through a signed value: -1 becomes 4294967295.
    for (const auto& element : _data->at(key)) list.push_back(static_cast<std::uint32_t>(JsonUtil::ToInt32(element)));
}
