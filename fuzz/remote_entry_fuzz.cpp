// Feeds arbitrary text to the reading of "versions.json" and its entry: the document is parsed, the
// entry taken as the remote configuration and every getter the launcher uses is asked. A member of
// another type than asked is the JSON reader's error; nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "launcher/remote_configuration.hpp"

namespace {

void AskEverything(const RemoteConfiguration& config) {
    (void)config.apis();
    (void)config.cdns();
    (void)config.checkMaintaince();
    for (const char* key : {"resv", "zipVersion", "zipSize", "appver", "appuri", "updateEnabled", "checkMaintaince",
                            "announcement", "cdn", "api"}) {
        if (!config.Contains(key)) continue;
        try { (void)config.GetString(key, std::nullopt); } catch (const nlohmann::json::exception&) {}
        try { (void)config.GetInt(key, 0); } catch (const nlohmann::json::exception&) {}
        try { (void)config.GetBool(key, false); } catch (const nlohmann::json::exception&) {}
        try { (void)config.GetJsonData(key, nullptr); } catch (const nlohmann::json::exception&) {}
        std::vector<std::string> strings;
        try { config.GetStringArray(key, strings); } catch (const nlohmann::json::exception&) {}
        std::vector<std::uint32_t> numbers;
        try { config.GetUintArray(key, numbers); } catch (const nlohmann::json::exception&) {}
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto document = nlohmann::json::parse(text);
        if (document.is_object() && document.contains("and1.0.0") && document["and1.0.0"].is_object()) {
            const RemoteConfiguration config(document["and1.0.0"]);
            AskEverything(config);
        }
    } catch (const nlohmann::json::exception&) {
    }
    try {
        const RemoteConfiguration config(text);
        AskEverything(config);
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}
