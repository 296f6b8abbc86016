/*
 * Checks that the device information object is a single instance that copies the device profile
 * when it is built and keeps those values when the profile changes.
 */
#include "sdk/device_util.hpp"

#include <gtest/gtest.h>

#include "engine/platform/device_profile.hpp"

namespace {

TEST(DeviceUtilTest, ExtrasAreReadOnceFromTheDevice) {
    const Engine::DeviceProfile saved = Engine::DeviceProfile::Current();
    Engine::DeviceProfile profile = Engine::DeviceProfile::Phone();
    profile.deviceUniqueIdentifier = "feedface";
    profile.deviceModel = "Model X";
    profile.operatingSystem = "Android OS 13";
    profile.screenWidth = 2400;
    profile.screenHeight = 1080;
    // Has to happen before the first getInstance() in the process, since later profiles no longer
    // reach the object.
    Engine::DeviceProfile::Use(profile);

    auto& device = NetWork::SDK::DeviceUtil::getInstance();
    EXPECT_EQ(&device, &NetWork::SDK::DeviceUtil::getInstance());
    EXPECT_EQ(device.GetDeviceUid(), "feedface");
    EXPECT_EQ(device.GetDeviceModel(), "Model X");
    EXPECT_EQ(device.GetDeviceOperatingSystem(), "Android OS 13");
    EXPECT_EQ(device.extras.at("ScreenSolution"), "2400x1080");

    Engine::DeviceProfile::Use(saved);
    EXPECT_EQ(device.GetDeviceModel(), "Model X");  // taken at construction
}

}  // namespace
