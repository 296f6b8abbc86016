#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/text/strings.hpp"
#include "framework/log/d.hpp"

namespace Framework::Log {

// The run log: an in-memory text of the run, one line per message, always written, each line
// stamped with the time in UTC+8 whatever the machine's time zone. Main thread only.
class RD {
public:
    static constexpr std::string_view Sep = "\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014\u2014";
    static constexpr std::size_t ReservedCharacters = 1048576;

    static inline bool logTime = true;
    // Scramble each line with `scrambleByte` before storing it.
    static inline bool safeMode = false;
    // 0xF5 keeps a scrambled log splittable into lines: text bytes ^ 0xF5 is never a line feed
    // (only 0xFF would give one, and UTF-8 never has it), so Descramble can undo a whole log.
    static inline std::uint8_t scrambleByte = 0xF5;

    template <class T>
    static void Log(const T& log) {
        Append(LogText(log));
    }
    template <class T>
    static void LogWarning(const T& warning) {
        Append(LogText(warning));
    }
    template <class T>
    static void LogError(const T& error) {
        Append(LogText(error));
    }
    template <class... A>
    static void LogFormat(std::string_view format, const A&... args) {
        Append(Strings::Format(format, args...));
    }
    template <class... A>
    static void LogWarningFormat(std::string_view format, const A&... args) {
        Append(Strings::Format(format, args...));
    }
    template <class... A>
    static void LogErrorFormat(std::string_view format, const A&... args) {
        Append(Strings::Format(format, args...));
    }

    // The whole log, or nullopt when nothing was ever written.
    static std::optional<std::string> GetLog();
    static void Clear();
    // Back to the start: nothing ever written, time stamps on, safe mode off (the reset registry
    // calls it).
    static void Reset();
    // Sends the whole run log as a bug report (BugReporter::Report) when it holds any text; the log
    // is kept.
    static void Commit(const std::string& title, const std::string& desc);

    // "yyyy-MM-dd HH:mm:ss" of `utc` + 8 hours.
    static std::string TimeStamp(std::chrono::system_clock::time_point utc);
    // Undoes safe mode on a whole log (or one line) written with `key`, keeping line feeds.
    static std::string Descramble(std::string_view log, std::uint8_t key = scrambleByte);

private:
    static void Append(const std::optional<std::string>& text);
    static std::optional<std::string>& logs();
};

}  // namespace Framework::Log
