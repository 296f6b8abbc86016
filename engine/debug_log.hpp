#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "engine/delegate.hpp"

namespace Engine {

// Message kinds of the platform log, in the engine's order.
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

// The platform log: every message goes to the log sink (standard error through spdlog by default)
// and to every log-message listener with its stack-trace text and type.
class Debug {
public:
    using LogListener = Delegate<void(const std::string& message, const std::string& stackTrace, LogType type)>;

    static void Log(std::string_view message);
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view message);
    static void LogAssertion(std::string_view message);
    static void LogException(const std::exception& exception);
    static void LogException(std::exception_ptr exception);
    // The stack trace is captured only when a listener will receive it.
    static void LogMessage(LogType type, std::string_view message);
    static void LogMessage(LogType type, std::string_view message, const std::string& stackTrace);

    // Log-message listeners (the engine's "log message received" event).
    static void AddLogListener(const LogListener& listener);
    static void RemoveLogListener(const LogListener& listener);
    // Listeners of the exceptions alone: the other messages cost them nothing (no stack trace).
    static void AddExceptionListener(const LogListener& listener);
    static void RemoveExceptionListener(const LogListener& listener);

    // Sink control: the minimum level written to the sink (listeners always receive everything),
    // and an optional log file beside the console.
    static void SetSinkLevel(LogType lowest);
    static void SetLogFile(const std::string& path);
    static void SetConsoleEnabled(bool enabled);
    // A host that draws the console itself (around a progress line) takes the console's messages
    // in place of standard error: the type and text of each message the sink level lets through,
    // on the thread that logs it, without a stack trace. Empty: standard error again.
    using ConsoleWriter = std::function<void(LogType type, std::string_view message)>;
    static void SetConsoleWriter(ConsoleWriter writer);

    // The current call stack as text, one frame a line.
    static std::string CaptureStackTrace(int skipFrames = 1);
};

}  // namespace Engine
