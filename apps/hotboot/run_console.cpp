/*
 * Puts the engine's log on the error stream and into a log file while a run lasts. Open installs a
 * writer that hands each message to OnLog, which stamps, stores and prints it; the destructor
 * takes the writer away. One mutex covers the output and the last error text, so messages from
 * several threads do not mix and lastError can be asked meanwhile.
 */
#include "apps/hotboot/run_console.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ostream>

#include "apps/hotboot/run_progress.hpp"

namespace Hotboot {
namespace {

using Engine::LogType;

const char* LevelName(LogType type) {
    switch (type) {
        case LogType::Log: return "info";
        case LogType::Warning: return "warning";
        case LogType::Error:
        case LogType::Assert: return "error";
        case LogType::Exception: return "critical";
    }
    return "info";
}

const char* LevelColour(LogType type) {
    switch (type) {
        case LogType::Log: return "\x1b[32m";
        case LogType::Warning: return "\x1b[33m\x1b[1m";
        case LogType::Error:
        case LogType::Assert: return "\x1b[31m\x1b[1m";
        case LogType::Exception: return "\x1b[1m\x1b[41m";
    }
    return "";
}

bool IsWarningOrWorse(LogType type) { return type != LogType::Log; }
bool IsError(LogType type) { return type == LogType::Error || type == LogType::Assert || type == LogType::Exception; }

// "[HH:MM:SS.mmm] " in local time, as the engine's own console writes it.
std::string Stamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The whole count since the epoch modulo 1000 is the part within the current second:
    // 1700000000123 gives 123.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "[%02d:%02d:%02d.%03d] ", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return text;
}

}  // namespace

bool RunConsole::WantsColour() {
    const char* noColour = std::getenv("NO_COLOR");
    return ::isatty(STDERR_FILENO) == 1 && (!noColour || !*noColour);
}

RunConsole::RunConsole(Options options, std::ostream& err, RunProgress& progress)
    : _options(std::move(options)), _err(err), _progress(progress) {}

// The writer is withdrawn only when Open installed it, so a failed Open leaves the engine's
// console setting alone.
RunConsole::~RunConsole() {
    if (_writing) Engine::Debug::SetConsoleWriter({});
}

bool RunConsole::Open(std::string& problem) {
    if (!_options.logFile.empty()) {
        _file.open(_options.logFile, std::ios::binary | std::ios::trunc);
        if (!_file) {
            problem = "cannot write the log file " + _options.logFile + ": " + std::strerror(errno);
            return false;
        }
    }
    // The writer captures this object's address, so it must be removed before the object goes. It
    // is installed after the file is open, so a failure there changes nothing in the engine.
    Engine::Debug::SetConsoleWriter([this](LogType type, std::string_view message) { OnLog(type, message); });
    _writing = true;
    return true;
}

std::string RunConsole::lastError() {
    std::lock_guard lock(_mutex);
    return _lastError;
}

void RunConsole::OnLog(LogType type, std::string_view message) {
    std::lock_guard lock(_mutex);
    if (IsError(type)) _lastError = message;
    const std::string stamp = Stamp();
    // The file takes the message before the quiet filter, and is flushed each time because a
    // second interrupt ends the process through _exit, which closes no streams.
    if (_file.is_open()) _file << stamp << '[' << LevelName(type) << "] " << message << '\n' << std::flush;
    if (_options.quiet && !IsWarningOrWorse(type)) return;
    if (_options.sharesTerminalWithProgress) _progress.Clear();
    _err << stamp << '[';
    if (_options.colour)
        _err << LevelColour(type) << LevelName(type) << "\x1b[m";
    else
        _err << LevelName(type);
    _err << "] " << message << '\n';
    // Plain information lines are left to the stream's own buffering.
    if (IsWarningOrWorse(type)) _err << std::flush;
    if (_options.sharesTerminalWithProgress) _progress.Redraw();
}

}  // namespace Hotboot
