#include "framework/log/log_manager.hpp"

#include <cstdio>

#include "engine/platform/screen.hpp"
#include "engine/platform/system_info.hpp"
#include "engine/reset_registry.hpp"
#include "framework/core/device_info.hpp"
#include "framework/core/process.hpp"
#include "framework/text/strings.hpp"
#include "framework/locale/language_manager.hpp"
#include "framework/log/collect.hpp"
#include "framework/log/d.hpp"
#include "framework/log/rd.hpp"
#include "framework/log/report_common.hpp"

namespace Framework::Log {
namespace {
// Switches the run log's time stamps off for a block and restores the previous setting.
class UnstampedBlock {
public:
    // Remembers the old value instead of assuming true, so a caller that had stamps off keeps them
    // off.
    UnstampedBlock() : _previous(RD::logTime) { RD::logTime = false; }
    ~UnstampedBlock() { RD::logTime = _previous; }

private:
    bool _previous;
};
}  // namespace

void LogManager::Log(const std::string& log) {
    D::LogError(log);
    RD::Log(log);
}

void LogManager::LogFormat(std::string_view format, std::span<const std::any> args) {
    D::LogErrorFormat(format, args);
    RD::LogFormat(format, args);
}

std::string LogManager::RectText(float x, float y, float width, float height) {
    char text[128];
    std::snprintf(text, sizeof text, "(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", x, y, width, height);
    return text;
}

void LogManager::RLogBaseInfo() {
    const std::string sep(RD::Sep);
    // The header lines carry no time stamps; the method ends with stamps on, whatever the setting
    // was before.
    RD::logTime = false;
    RD::Log("【系统信息】");
    RD::Log(sep);
    RD::Log(DeviceInfo::GetInfo());
    const Engine::Rect safe = Engine::Screen::safeArea();
    RD::Log(RectText(safe.x, safe.y, safe.width, safe.height) + "\n\n\n");
    RD::Log("【游戏信息】");
    RD::Log(sep);
    // With no version set, the line ends after the prefix.
    RD::Log("游戏版本：and" + gameVersion.value_or(""));
    RD::Log("语言：" + Locale::LanguageManager::CurrentLanguageString() + "\n\n\n");
    RD::Log("【日志】");
    RD::Log(sep);
    RD::logTime = true;
}

std::shared_ptr<Engine::WebRequest> LogManager::Report(std::string title, const std::string&) {
    if (title.empty()) title = Engine::SystemInfo::deviceModel() + " " + LongTimeNow();
    // While a process is working, its state and stack traces go into the run log first, so that
    // GetLog below includes them. They stay in the log afterwards.
    if (Process::isWorking()) {
        const std::string sep(RD::Sep);
        UnstampedBlock unstamped;
        RD::Log(Process::GetString());
        RD::Log(sep);
        RD::Log(Process::GetProcessStackTraces());
        RD::Log(sep);
        RD::Log(Process::GetDoneStackTraces());
        RD::Log(sep);
    }
    // The result is null when Collect has no address.
    return Analytics::Collect::Do(Analytics::Collect::uid, Analytics::Collect::EventType::Common,
                                  RD::GetLog().value_or(""), "");
}

namespace {
const Engine::ResetRegistration kReset{"LogManager", [] { LogManager::gameVersion.reset(); }};
}  // namespace

}  // namespace Framework::Log
