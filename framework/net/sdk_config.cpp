/*
 * Turns the JSON text of an SDK configuration into an SdkConfig and is strict about it: an unknown
 * field, a value of the wrong type or a platform outside the three known ones throws
 * SdkConfigError. Load reads the whole file and passes it to Parse with the path as source name,
 * so both entries share the same checks and messages. A field that is absent keeps its member
 * default, so an empty object gives Windows and empty strings.
 */
#include "framework/net/sdk_config.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace Framework::Networking {

SdkConfig SdkConfig::Parse(std::string_view text, std::string_view sourceName) {
    // Does not return: the code after each call relies on the throw. Messages name the field but
    // not its value, which may be a secret.
    auto fail = [&](const std::string& field, const std::string& what) -> void {
        throw SdkConfigError("sdk configuration " + std::string(sourceName) + (field.empty() ? "" : ": field \"" + field + "\"") +
                             ": " + what);
    };
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        // Only the position: the reader's own text quotes what it read last, which may be a secret.
        fail("", "not valid JSON at byte " + std::to_string(error.byte));
    }
    if (!document.is_object()) fail("", "expected a JSON object");

    SdkConfig config;
    // The pointers aim into the local config, so every write happens before it is returned. A new
    // string member needs a row here, or its name is refused as unknown.
    std::pair<const char*, std::string*> strings[] = {
        {"game_id", &config.game_id},       {"merchant_id", &config.merchant_id}, {"region", &config.region},
        {"server_id", &config.server_id},   {"version", &config.version},         {"notify_url", &config.notify_url},
        {"app_id", &config.app_id},         {"app_key", &config.app_key},         {"secretKey", &config.secretKey},
    };
    for (const auto& [name, value] : document.items()) {
        if (name == "platform") {
            // Compared unnarrowed: 4294967297 must not pass for 1.
            if (value.is_number_unsigned() && value.get<std::uint64_t>() <= 2) {
                // The range check leaves 0 to 2, each an enumerator. -1 is parsed as signed and
                // 1.0 as floating point, so both miss this branch and end in the error below.
                config.platform = static_cast<Platform>(value.get<std::uint64_t>());
            } else if (value == "Windows") {
                config.platform = Platform::Windows;
            } else if (value == "Android") {
                config.platform = Platform::Android;
            } else if (value == "iOS") {
                config.platform = Platform::iOS;
            } else {
                fail(name, "expected Windows, Android or iOS");
            }
            // "platform" has no row in the string table and would be refused as unknown there.
            continue;
        }
        bool known = false;
        for (auto& [field, target] : strings) {
            if (name != field) continue;
            known = true;
            // A null string field counts as empty, whereas a null platform is an error.
            if (value.is_null()) {
                target->clear();
            } else if (value.is_string()) {
                *target = value.get<std::string>();
            } else {
                fail(name, "expected a string");
            }
        }
        if (!known) fail(name, "unknown field");
    }
    return config;
}

SdkConfig SdkConfig::Load(const std::filesystem::path& file) {
    // Binary mode keeps line endings as they are, so the byte position in a parse error matches
    // the file.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw SdkConfigError("sdk configuration " + file.string() + ": cannot be read");
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    return Parse(text, file.string());
}

}  // namespace Framework::Networking
