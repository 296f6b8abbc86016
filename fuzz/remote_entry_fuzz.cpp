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

// A getter asked for a member of another JSON type throws the reader's error; nothing else.
template <class Ask>
void Tolerating(Ask ask) {
    try {
        ask();
    } catch (const nlohmann::json::exception&) {
    }
}

void AskEverything(const RemoteConfiguration& config) {
    (void)config.apis();
    (void)config.cdns();
    (void)config.checkMaintaince();
    for (const char* key : {"resv", "zipVersion", "zipSize", "appver", "appuri", "updateEnabled",
                            "checkMaintaince", "announcement", "cdn", "api"}) {
        if (!config.Contains(key)) continue;
        Tolerating([&] { (void)config.GetString(key, std::nullopt); });
        Tolerating([&] { (void)config.GetInt(key, 0); });
        Tolerating([&] { (void)config.GetBool(key, false); });
        Tolerating([&] { (void)config.GetJsonData(key, nullptr); });
        std::vector<std::string> strings;
        Tolerating([&] { config.GetStringArray(key, strings); });
        std::vector<std::uint32_t> numbers;
        Tolerating([&] { config.GetUintArray(key, numbers); });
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
