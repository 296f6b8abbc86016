/*
 * Reads the device facts from the engine once, when the single shared instance is constructed on
 * first use, so a later change of screen size is not reflected.
 */
#include "sdk/device_util.hpp"

#include "engine/platform/screen.hpp"
#include "engine/platform/system_info.hpp"

namespace NetWork::SDK {

DeviceUtil& DeviceUtil::getInstance() {
    static DeviceUtil instance;
    return instance;
}

DeviceUtil::DeviceUtil() {
    extras["deviceUId"] = Engine::SystemInfo::deviceUniqueIdentifier();
    extras["deviceModel"] = Engine::SystemInfo::deviceModel();
    extras["ScreenSolution"] = std::to_string(Engine::Screen::width()) + "x" + std::to_string(Engine::Screen::height());
    extras["operatingSystem"] = Engine::SystemInfo::operatingSystem();
}

}  // namespace NetWork::SDK
