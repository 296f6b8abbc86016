/*
 * Turns the first platform-log message that passes the filter into one report post. Init stores
 * the address and registers OnLogMessage; that listener asks the filter, adds the exception to the
 * run log and hands the whole log to Do, which posts it as a form. All state is static, so Reset
 * has to undo both the registration and the stored values.
 */
#include "framework/log/collect.hpp"

#include "engine/platform/system_info.hpp"
#include "engine/reset_registry.hpp"
#include "engine/web/web_request.hpp"
#include "framework/log/rd.hpp"
#include "framework/log/report_common.hpp"

namespace Framework::Analytics {
namespace {
// Init and Reset pass this same object, so removal names the listener that was added.
const Engine::Debug::LogListener& Listener() {
    static const Engine::Debug::LogListener listener(&Collect::OnLogMessage);
    return listener;
}
}  // namespace

void Collect::Init(const std::string& host, const std::string& contentHost) {
    _host = host;
    _contentHost = contentHost;
    Engine::Debug::AddLogListener(Listener());
}

void Collect::Reset() {
    Engine::Debug::RemoveLogListener(Listener());
    _host.clear();
    _contentHost.clear();
    _hasReceived = false;
    ver.clear();
    uid.clear();
    filter = {};
}

// In the editor every message is skipped; elsewhere only exceptions get through.
bool Collect::DefaultFilter(const std::string&, const std::string&, Engine::LogType type) {
    if (Log::RunsInEditor()) return true;
    return type != Engine::LogType::Exception;
}

void Collect::OnLogMessage(const std::string& condition, const std::string& stackTrace, Engine::LogType type) {
    if (_hasReceived) return;
    // Asked on a copy: a filter that replaces itself keeps running on a live closure.
    const Filter asked = filter;
    const bool skip = asked && !asked.IsDead() ? asked.InvokeUnchecked(condition, stackTrace, type)
                                               : DefaultFilter(condition, stackTrace, type);
    if (skip) return;
    // Set before the steps below, so a message they log themselves returns at the top instead of
    // starting a second report.
    _hasReceived = true;
    // Must come before GetLog, or the posted log would lack the exception itself.
    Log::WriteExceptionBlock(condition, stackTrace);
    Do(uid, EventType::Exception, Log::RD::GetLog().value_or(""), "");
}

std::shared_ptr<Engine::WebRequest> Collect::Do(const std::string& userId, EventType eventType, const std::string& log,
                                                const std::string& extra) {
    if (_host.empty()) return nullptr;
    Engine::WWWForm form;
    form.AddField("ver", ver);
    form.AddField("uid", userId.empty() ? Engine::SystemInfo::deviceUniqueIdentifier() : userId);
    form.AddField("event_type", std::to_string(static_cast<int>(eventType)));
    form.AddField("log", log);
    form.AddField("extra", extra);
    auto request = Engine::WebRequest::Post(_host, form);
    request->SendWebRequest();
    return request;
}

namespace {
const Engine::ResetRegistration kReset{"Collect", [] { Collect::Reset(); }};
}  // namespace

}  // namespace Framework::Analytics
