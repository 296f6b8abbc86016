/*
 * Answers whether the run is in the editor, formats an exception into the run log and renders the
 * local clock time.
 */
#include "framework/log/report_common.hpp"

#include <ctime>

#include "engine/platform/application.hpp"
#include "framework/log/rd.hpp"

namespace Framework::Log {

bool RunsInEditor() {
    switch (Engine::Application::platform()) {
        case Engine::RuntimePlatform::WindowsEditor:
        case Engine::RuntimePlatform::OSXEditor:
        case Engine::RuntimePlatform::LinuxEditor:
            return true;
        default:
            return Engine::Application::isEditor();
    }
}

void WriteExceptionBlock(const std::string& condition, const std::string& stackTrace) {
    // This is a single RD entry, so the whole block gets one time stamp at most; the leading line
    // feed moves the heading below it.
    RD::LogFormat("\n【异常】\n{0}\n{1}\n{2}\n{3}", std::string(RD::Sep), condition, stackTrace, std::string(RD::Sep));
}

std::string LongTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Uses the machine's own time zone, unlike RD's fixed UTC+8 stamps.
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

}  // namespace Framework::Log
