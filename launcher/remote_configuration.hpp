#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The entry of "versions.json" for this application version, with typed getters by key and the
// address arrays. A present member of another JSON type than asked is the JSON reader's error
// (nlohmann::json::exception) and reaches the caller.
class RemoteConfiguration {
public:
    using StringArray = std::optional<std::vector<std::string>>;

    // Why the fetch refuses `entry` as unreadable: the first member this system reads that has
    // another JSON type than its own, or a value it cannot use (a negative version, a "zipSize"
    // that is no size, an address that is not http or https), or no "api" addresses; nullopt when
    // the entry can be held.
    static std::optional<std::string> Refusal(const nlohmann::json& entry);

    explicit RemoteConfiguration(const nlohmann::json& value);
    // Empty text or "null": logs "远程配置获取失败" and holds nothing. Otherwise parses it (a text
    // that is not JSON is the reader's error).
    explicit RemoteConfiguration(std::string_view text);
    ~RemoteConfiguration();
    RemoteConfiguration(const RemoteConfiguration&) = delete;
    RemoteConfiguration& operator=(const RemoteConfiguration&) = delete;

    const StringArray& apis() const { return _apis; }
    const StringArray& cdns() const { return _cdns; }
    const StringArray& wl() const { return _wl; }
    const StringArray& intercept() const { return _intercept; }
    const StringArray& ipWl() const { return _ipWl; }
    bool checkMaintaince() const { return GetBool("checkMaintaince", true); }
    // The entry itself; null when built from an empty text.
    const nlohmann::json* data() const { return _data.get(); }

    bool Contains(const std::string& key) const;
    std::optional<std::string> GetString(const std::string& key, std::optional<std::string> defaultValue) const;
    std::int32_t GetInt(const std::string& key, std::int32_t defaultValue) const;
    bool GetBool(const std::string& key, bool defaultValue) const;
    nlohmann::json GetJsonData(const std::string& key, const nlohmann::json& defaultValue) const;
    void GetStringArray(const std::string& key, std::vector<std::string>& list) const;
    void GetUintArray(const std::string& key, std::vector<std::uint32_t>& list) const;

private:
    void Init(const nlohmann::json& value);

    StringArray _apis;
    StringArray _cdns;
    StringArray _wl;
    StringArray _intercept;
    StringArray _ipWl;
    std::unique_ptr<nlohmann::json> _data;
};
