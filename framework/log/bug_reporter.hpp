#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/debug_log.hpp"
#include "engine/delegate.hpp"

namespace Engine {
class WebRequest;
}

namespace Framework::BugReport {

// Bug reports: a form post with the run log, and a screenshot upload, sent on request and once for
// the first exception of the process. Sends nothing until Initialize gives it an address.
class BugReporter {
public:
    static inline Engine::Action catchedException;
    static inline std::vector<std::uint8_t> bytes;
    static inline const std::array<std::string, 3> customScriptDirIdentifier = {"Assets/Scripts", "Assets/SharedScripts",
                                                                               "Engine::"};
    static inline const std::array<std::string, 4> stackTraceIdentifier = {"Exception", "zh_cn", "en_us", "ja_jp"};

    static void Initialize(const std::string& serverUrl, const std::string& uploadUrl);
    static void Release();
    static void Report(const std::string& title, const std::string& desc, const std::string& log);
    static void Upload();
    // Saves a screenshot to tmpFilePath; 0.1 seconds later its bytes are read into `bytes`.
    static void Capture();
    static std::string GenTitle(const std::string& log);
    // The screenshot upload body: little-endian 32-bit length of the title's UTF-8 bytes, the bytes,
    // then the screenshot.
    static std::string UploadBody(std::string_view title, const std::vector<std::uint8_t>& screenshot);

    // The platform-log listener that Initialize installs.
    static void OnLogMessage(const std::string& condition, const std::string& stackTrace, Engine::LogType type);

    static const std::string& serverUrl() { return _serverUrl; }
    static const std::string& uploadUrl() { return _uploadUrl; }
    static const std::string& title() { return _title; }
    static const std::string& tmpFilePath() { return _tmpFilePath; }
    static bool hasCatchedException() { return _hasCatchedException; }
    // Back to the state before Initialize (stops listening).
    static void Reset();

private:
    static void ReportInternal(const std::string& desc, const std::string& log);
    static void ReadScreenshot();

    static inline std::string _serverUrl;
    static inline std::string _uploadUrl;
    static inline std::string _title;
    static inline std::string _tmpFilePath;
    static inline bool _hasCatchedException = false;
};

}  // namespace Framework::BugReport
