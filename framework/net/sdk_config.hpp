#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Framework::Networking {

class SdkConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The account-service configuration asset of a build (JSON: an object with the fields below;
// "platform" by name or number). The values are build data; app_key and secretKey are secrets and
// never written to a log.
class SdkConfig {
public:
    enum class Platform : std::int32_t { Windows = 0, Android = 1, iOS = 2 };

    Platform platform = Platform::Windows;
    std::string game_id;
    std::string merchant_id;
    std::string region;
    std::string server_id;
    std::string version;
    std::string notify_url;
    std::string app_id;
    std::string app_key;
    std::string secretKey;

    // Throws SdkConfigError naming the source and the field.
    static SdkConfig Parse(std::string_view text, std::string_view sourceName = "sdk configuration");
    static SdkConfig Load(const std::filesystem::path& file);
};

}  // namespace Framework::Networking
