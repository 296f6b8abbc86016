#pragma once

#include <memory>
#include <string>

#include "engine/debug_log.hpp"
#include "engine/delegate.hpp"

namespace Engine {
class WebRequest;
}

namespace Framework::Analytics {

// Log collection: sends the run log to the collection service as a form post, on request and once
// for the first exception of the process. Sends nothing until Init gives it an address.
class Collect {
public:
    enum class EventType : int { None = 0, Common = 1, Warning = 2, Exception = 3 };
    // True means: do not report this message.
    using Filter = Engine::Delegate<bool(const std::string& condition, const std::string& stackTrace, Engine::LogType type)>;

    static inline std::string ver;
    static inline std::string uid;
    static inline Filter filter;

    // Stores the addresses and starts listening to the platform log.
    static void Init(const std::string& host, const std::string& contentHost);
    // Posts the collection form; null when no address is set.
    static std::shared_ptr<Engine::WebRequest> Do(const std::string& uid, EventType eventType, const std::string& log,
                                                  const std::string& extra);

    static const std::string& host() { return _host; }
    static const std::string& contentHost() { return _contentHost; }
    static bool hasReceived() { return _hasReceived; }
    // Back to the state before Init (stops listening).
    static void Reset();

    // The platform-log listener that Init installs.
    static void OnLogMessage(const std::string& condition, const std::string& stackTrace, Engine::LogType type);

private:
    static bool DefaultFilter(const std::string& condition, const std::string& stackTrace, Engine::LogType type);

    static inline std::string _host;
    static inline std::string _contentHost;
    static inline bool _hasReceived = false;
};

}  // namespace Framework::Analytics
