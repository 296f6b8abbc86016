#include "framework/log/rd.hpp"

#include <cstdio>

#include "engine/platform/crash_handler.hpp"
#include "engine/reset_registry.hpp"

namespace Framework::Log {

std::optional<std::string>& RD::logs() {
    static std::optional<std::string> buffer;
    return buffer;
}

std::string RD::TimeStamp(std::chrono::system_clock::time_point utc) {
    using namespace std::chrono;
    // The day is split off after the shift, so the date rolls over too: 2024-12-31 16:30:00 UTC
    // gives 2025-01-01 00:30:00.
    const auto shifted = floor<seconds>(utc) + hours(8);
    const auto day = floor<days>(shifted);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{shifted - day};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return buffer;
}

void RD::Append(const std::optional<std::string>& text) {
    std::string line;
    if (logTime)
        line = Strings::Format("\u3010{0}\u3011{1}", TimeStamp(std::chrono::system_clock::now()), text);
    else if (text)
        line = *text;
    if (safeMode)
        for (char& c : line) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ scrambleByte);
    auto& buffer = logs();
    if (!buffer) {
        buffer.emplace();
        buffer->reserve(ReservedCharacters);
    }
    buffer->append(line);
    buffer->push_back('\n');
    // A crash report carries the last lines.
    Engine::CrashHandler::RememberLogLine(line);
}

std::optional<std::string> RD::GetLog() { return logs(); }

void RD::Clear() {
    if (logs()) logs()->clear();
}

std::string RD::Descramble(std::string_view log, std::uint8_t key) {
    std::string out(log);
    for (char& c : out)
        if (c != '\n') c = static_cast<char>(static_cast<std::uint8_t>(c) ^ key);
    return out;
}

void RD::Reset() {
    logs().reset();
    logTime = true;
    safeMode = false;
    scrambleByte = 0xF5;
}

namespace {
const Engine::ResetRegistration kReset{"RD", [] { RD::Reset(); }};
}  // namespace

}  // namespace Framework::Log
