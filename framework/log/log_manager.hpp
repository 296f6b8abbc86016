#pragma once

#include <any>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Engine {
class WebRequest;
}

namespace Framework::Log {

// The launcher's log facade: developer log and run log in one call, the run-log header, and the
// run log sent as a collection event.
class LogManager {
public:
    // The launch controller's application version (Game.version), which it sets when it wakes;
    // the framework cannot see the launcher, so the header reads it from here.
    static inline std::optional<std::string> gameVersion;

    // To the developer log at error level and as a run-log line.
    static void Log(const std::string& log);
    static void LogFormat(std::string_view format, std::span<const std::any> args);
    template <class... A>
    static void LogFormat(std::string_view format, const A&... args) {
        const std::any values[] = {std::any(args)...};
        LogFormat(format, std::span<const std::any>(values, sizeof...(A)));
    }
    // Writes the system and game information at the top of the run log.
    static void RLogBaseInfo();
    // Sends the run log as a Common collection event (the title and description are not sent).
    static std::shared_ptr<Engine::WebRequest> Report(std::string title, const std::string& desc);
    // "(x:0.00, y:0.00, width:2400.00, height:1080.00)"
    static std::string RectText(float x, float y, float width, float height);
};

}  // namespace Framework::Log
