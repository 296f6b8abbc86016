#include "framework/core/device_info.hpp"

#include <sstream>

#include "engine/platform/screen.hpp"
#include "engine/platform/system_info.hpp"

namespace Framework {

Engine::Vector2 DeviceInfo::minPosition;
Engine::Vector2 DeviceInfo::maxPosition;
Engine::Vector2 DeviceInfo::screenSize;

void DeviceInfo::Init() {
    const float left = Engine::Screen::safeArea().x;
    minPosition = {left, 0.0f};
    maxPosition = {static_cast<float>(Engine::Screen::width()) - left, static_cast<float>(Engine::Screen::height())};
    screenSize = maxPosition - minPosition;
}

std::string DeviceInfo::GetInfo() {
    using Engine::SystemInfo;
    std::ostringstream info;
    info << SystemInfo::deviceModel() << '\n'
         << SystemInfo::deviceName() << '\n'
         << Engine::ToString(SystemInfo::deviceType()) << '\n'
         << SystemInfo::deviceUniqueIdentifier() << '\n'
         << SystemInfo::operatingSystem() << '\n'
         << SystemInfo::systemMemorySize() << '\n'
         << SystemInfo::processorCount() << '\n'
         << SystemInfo::processorType() << '\n'
         << SystemInfo::graphicsDeviceName() << '\n'
         << SystemInfo::graphicsDeviceVendor() << '\n'
         << SystemInfo::graphicsMemorySize() << '\n'
         << Engine::Screen::dpi() << '\n'
         << (Engine::Screen::fullScreen() ? "True" : "False") << '\n';
    return info.str();
}

}  // namespace Framework
