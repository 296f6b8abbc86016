#include "sdk/device_util.hpp"

#include <memory>

#include "engine/platform/screen.hpp"
#include "engine/platform/system_info.hpp"
#include "engine/reset_registry.hpp"

namespace NetWork::SDK {
namespace {
std::unique_ptr<DeviceUtil>& Slot() {
    static std::unique_ptr<DeviceUtil> instance;
    return instance;
}
}  // namespace

DeviceUtil& DeviceUtil::getInstance() {
    auto& instance = Slot();
    if (!instance) instance.reset(new DeviceUtil());
    return *instance;
}

DeviceUtil::DeviceUtil() {
    extras["deviceUId"] = Engine::SystemInfo::deviceUniqueIdentifier();
    extras["deviceModel"] = Engine::SystemInfo::deviceModel();
    extras["ScreenSolution"] = std::to_string(Engine::Screen::width()) + "x" + std::to_string(Engine::Screen::height());
    extras["operatingSystem"] = Engine::SystemInfo::operatingSystem();
}

namespace {
// A process reset forgets the facts, so that the next use reads the device again.
const Engine::ResetRegistration kReset{"DeviceUtil", [] { Slot().reset(); }};
}  // namespace

}  // namespace NetWork::SDK
