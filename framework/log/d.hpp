#pragma once

#include <any>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/debug_log.hpp"
#include "engine/delegate.hpp"
#include "framework/text/composite_format.hpp"
#include "framework/text/strings.hpp"

namespace Engine {
class Component;
class GameObject;
}  // namespace Engine

namespace Framework::Log {

using LogType = Engine::LogType;

// The string form of a logged object: nullopt for null (no value, null pointer or text).
template <class T>
std::optional<std::string> LogText(const T& value) {
    if constexpr (std::is_same_v<T, std::nullptr_t>) {
        return std::nullopt;
    } else if constexpr (std::is_convertible_v<const T&, const char*>) {
        const char* s = value;
        if (!s) return std::nullopt;
        return std::string(s);
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        return value;
    } else if constexpr (std::is_same_v<T, std::any>) {
        if (!value.has_value() || value.type() == typeid(std::nullptr_t)) return std::nullopt;
        return ToText(value);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else {
        return ToText(std::any(value));
    }
}

// The switchable developer log: silent (and free) until `enable` is set; then every message goes to
// the platform log at its level and to `logHandler`.
class D {
public:
    using LogHandler = Engine::Delegate<void(LogType, const std::optional<std::string>&)>;

    static inline bool enable = false;
    static inline LogHandler logHandler;

    template <class T>
    static void Log(const T& log) {
        if (enable) Write(LogType::Log, LogText(log));
    }
    template <class T>
    static void LogWarning(const T& warning) {
        if (enable) Write(LogType::Warning, LogText(warning));
    }
    template <class T>
    static void LogError(const T& error) {
        if (enable) Write(LogType::Error, LogText(error));
    }
    template <class... A>
    static void LogFormat(std::string_view format, const A&... log) {
        if (enable) Write(LogType::Log, Strings::Format(format, log...));
    }
    template <class... A>
    static void LogWarningFormat(std::string_view format, const A&... log) {
        if (enable) Write(LogType::Warning, Strings::Format(format, log...));
    }
    template <class... A>
    static void LogErrorFormat(std::string_view format, const A&... log) {
        if (enable) Write(LogType::Error, Strings::Format(format, log...));
    }

    // The names of the object and its ancestors, root first, joined by "/"; nullopt for none.
    static std::optional<std::string> FullPath(const Engine::GameObject* t);
    static std::optional<std::string> FullPath(const Engine::Component* t);

private:
    static void Write(LogType type, const std::optional<std::string>& text);
};

}  // namespace Framework::Log
