#include "framework/core/device_info.hpp"

#include "engine/platform/screen.hpp"
#include "engine/reset_registry.hpp"
#include "engine/platform/system_info.hpp"
#include "framework/core/shared_variable.hpp"
#include "framework/text/strings.hpp"

namespace Framework {

Engine::Vector2 DeviceInfo::minPosition;
Engine::Vector2 DeviceInfo::maxPosition;
Engine::Vector2 DeviceInfo::screenSize;

namespace {
const Engine::ResetRegistration kReset{"DeviceInfo", [] {
    DeviceInfo::minPosition = {};
    DeviceInfo::maxPosition = {};
    DeviceInfo::screenSize = {};
}};
}  // namespace

void DeviceInfo::Init() {
    const float left = Engine::Screen::safeArea().x;
    minPosition = {left, 0.0f};
    // The left inset is taken off both sides: with an inset of 100 on a 2400 by 1080 screen, x
    // runs from 100 to 2300 and the size is 2200 by 1080.
    maxPosition = {static_cast<float>(Engine::Screen::width()) - left, static_cast<float>(Engine::Screen::height())};
    screenSize = maxPosition - minPosition;
}

std::string DeviceInfo::GetInfo() {
    using Engine::SystemInfo;
    // Formatted first: Strings writes into the same shared buffer.
    const std::string dpi = Strings::Format("{0}", Engine::Screen::dpi());
    const auto line = [](std::string& sb, std::string_view item) {
        sb.append(item);
        sb.push_back('\n');
    };
    // The shared buffer's former contents are lost; the caller receives a copy.
    std::string& sb = SharedVariable::Instance().stringBuilder();
    sb.clear();
    line(sb, SystemInfo::deviceModel());
    line(sb, SystemInfo::deviceName());
    line(sb, Engine::ToString(SystemInfo::deviceType()));
    line(sb, SystemInfo::deviceUniqueIdentifier());
    line(sb, SystemInfo::operatingSystem());
    line(sb, std::to_string(SystemInfo::systemMemorySize()));
    line(sb, std::to_string(SystemInfo::processorCount()));
    line(sb, SystemInfo::processorType());
    line(sb, SystemInfo::graphicsDeviceName());
    line(sb, SystemInfo::graphicsDeviceVendor());
    line(sb, std::to_string(SystemInfo::graphicsMemorySize()));
    line(sb, dpi);
    line(sb, Engine::Screen::fullScreen() ? "True" : "False");
    return sb;
}

}  // namespace Framework
