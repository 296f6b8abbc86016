#include "engine/debug_log.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/callback_list.hpp"

namespace Engine {
namespace {
void ReportFailedLogListener(std::exception_ptr failure);

struct LogState {
    std::mutex mutex;  // guards the sink set-up; messages come from the main thread
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<spdlog::sinks::sink> console;
    std::shared_ptr<spdlog::sinks::sink> file;
    // A listener that fails is written to the sink only: telling the listeners could fail again.
    CallbackList<void(const std::string&, const std::string&, LogType)> listeners{&ReportFailedLogListener};
    CallbackList<void(const std::string&, const std::string&, LogType)> exceptionListeners{&ReportFailedLogListener};
    LogType lowest = LogType::Log;
    bool consoleEnabled = true;
    Debug::ConsoleWriter writer;  // in place of the console when set

    LogState() { Rebuild(); }
    void Rebuild() {
        if (!console) console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        std::vector<spdlog::sink_ptr> sinks;
        if (consoleEnabled && !writer) sinks.push_back(console);
        if (file) sinks.push_back(file);
        logger = std::make_shared<spdlog::logger>("engine", sinks.begin(), sinks.end());
        logger->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
        logger->set_level(spdlog::level::trace);
        logger->flush_on(spdlog::level::warn);
    }
};

LogState& State() {
    static LogState state;
    return state;
}

// Severity rank: a message is written when its rank is at least the sink's.
int Rank(LogType type) {
    // The enum's own numbers do not follow severity (Error is 0, Log is 3), so they cannot be
    // compared directly. With Warning as the lowest type, Log has rank 0 < 1 and is dropped, while
    // Assert has 2 and is written.
    switch (type) {
        case LogType::Log:
            return 0;
        case LogType::Warning:
            return 1;
        case LogType::Assert:
        case LogType::Error:
        case LogType::Exception:
            return 2;
    }
    return 0;
}

spdlog::level::level_enum LevelOf(LogType type) {
    switch (type) {
        case LogType::Log:
            return spdlog::level::info;
        case LogType::Warning:
            return spdlog::level::warn;
        case LogType::Error:
        case LogType::Assert:
            return spdlog::level::err;
        case LogType::Exception:
            return spdlog::level::critical;
    }
    return spdlog::level::info;
}

// "type: message", with the dynamic type of the exception.
std::string DescribeException(const std::exception& e) {
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free. A std::runtime_error with the
    // text "disk full" gives "std::runtime_error: disk full"; if demangling fails, the raw type
    // name is used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                std::free);
    return std::string(status == 0 && name ? name.get() : typeid(e).name()) + ": " + e.what();
}

std::string DescribeException(std::exception_ptr exception) {
    if (!exception) return "unknown exception";
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        return DescribeException(e);
    } catch (...) {
        return "unknown exception";
    }
}

void ReportFailedLogListener(std::exception_ptr failure) {
    auto& state = State();
    const std::string text = "a log listener failed: " + DescribeException(failure);
    state.logger->log(spdlog::level::critical, "{}", text);
    if (state.writer && state.consoleEnabled) state.writer(LogType::Exception, text);
}
}  // namespace

void Debug::Log(std::string_view message) { LogMessage(LogType::Log, message); }
void Debug::LogWarning(std::string_view message) { LogMessage(LogType::Warning, message); }
void Debug::LogError(std::string_view message) { LogMessage(LogType::Error, message); }
void Debug::LogAssertion(std::string_view message) { LogMessage(LogType::Assert, message); }
void Debug::LogException(const std::exception& exception) {
    // Skipping 2 frames leaves out CaptureStackTrace and this method, so the trace starts at the
    // caller, unless calls were inlined.
    LogMessage(LogType::Exception, DescribeException(exception), CaptureStackTrace(2));
}
void Debug::LogException(std::exception_ptr exception) {
    LogMessage(LogType::Exception, DescribeException(exception), CaptureStackTrace(2));
}

namespace {
void WriteToSinks(LogState& state, LogType type, std::string_view message) {
    if (Rank(type) < Rank(state.lowest)) return;
    state.logger->log(LevelOf(type), "{}", message);
    if (state.writer && state.consoleEnabled) state.writer(type, message);
}
}  // namespace

void Debug::LogMessage(LogType type, std::string_view message) {
    auto& state = State();
    if (state.listeners.IsEmpty() && (type != LogType::Exception || state.exceptionListeners.IsEmpty())) {
        WriteToSinks(state, type, message);
        return;
    }
    LogMessage(type, message, CaptureStackTrace(2));
}

void Debug::LogMessage(LogType type, std::string_view message, const std::string& stackTrace) {
    auto& state = State();
    WriteToSinks(state, type, message);
    if (!state.listeners.IsEmpty()) state.listeners.Invoke(std::string(message), stackTrace, type);
    if (type == LogType::Exception && !state.exceptionListeners.IsEmpty())
        state.exceptionListeners.Invoke(std::string(message), stackTrace, type);
}

void Debug::AddLogListener(const LogListener& listener) { State().listeners.AddUnique(listener); }

void Debug::RemoveLogListener(const LogListener& listener) { State().listeners.RemoveAll(listener); }

void Debug::AddExceptionListener(const LogListener& listener) { State().exceptionListeners.AddUnique(listener); }

void Debug::RemoveExceptionListener(const LogListener& listener) { State().exceptionListeners.RemoveAll(listener); }

void Debug::SetSinkLevel(LogType lowest) { State().lowest = lowest; }

void Debug::SetLogFile(const std::string& path) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    // The false opens the file for appending. An empty path ends file logging. If the file cannot
    // be opened, spdlog throws and the previous file and logger stay in use.
    state.file = path.empty() ? nullptr : std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false);
    state.Rebuild();
}

void Debug::SetConsoleEnabled(bool enabled) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    // With the console off and no file the logger has no sinks, and messages reach only the
    // listeners.
    state.consoleEnabled = enabled;
    state.Rebuild();
}

void Debug::SetConsoleWriter(ConsoleWriter writer) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.writer = std::move(writer);
    state.Rebuild();
}

std::string Debug::CaptureStackTrace(int skipFrames) {
    void* frames[48];
    const int count = backtrace(frames, 48);
    // backtrace_symbols returns one block holding both the array and its strings, so a single free
    // is enough. If it returns null, the loop does not run and the text is empty.
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
    std::string text;
    for (int i = skipFrames; i < count && symbols; ++i) {
        std::string line = symbols.get()[i];
        // "binary(mangled+0x12) [0x...]": demangle the function part when there is one.
        auto open = line.find('(');
        auto plus = line.find('+', open);
        // In "game(_ZN1A1fEv+0x12)" open is 4 and plus is 14, so the 9 characters from 5 are taken
        // and the line becomes "A::f()". In "game(+0x12)" there is no name between them and the
        // line stays as it is.
        if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
            std::string mangled = line.substr(open + 1, plus - open - 1);
            int status = 0;
            std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                        std::free);
            if (status == 0 && name) line = name.get();
        }
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace Engine
