/*
 * Checks the screen box and the text report that are derived from the current device profile, and
 * the clipboard calls that pass through the engine. The profile is global state, so the fixture
 * saves it before each test and puts it back afterwards. A test installs its own profile first and
 * then reads the results.
 */
#include "framework/core/device_info.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "engine/platform/clipboard.hpp"
#include "engine/platform/device_profile.hpp"
#include "framework/core/device.hpp"

namespace {

using Framework::DeviceInfo;

class DeviceInfoTest : public ::testing::Test {
protected:
    void SetUp() override { _saved = Engine::DeviceProfile::Current(); }
    void TearDown() override { Engine::DeviceProfile::Use(_saved); }

private:
    Engine::DeviceProfile _saved;
};

TEST_F(DeviceInfoTest, UsableBoxMirrorsTheLeftSafeInset) {
    Engine::DeviceProfile phone = Engine::DeviceProfile::Phone();
    phone.screenWidth = 2400;
    phone.screenHeight = 1080;
    phone.safeArea = {96, 0, 2256, 1080};  // a notch on the left, a smaller inset on the right
    Engine::DeviceProfile::Use(phone);
    // The box is computed here from the profile in use, so the profile must be installed first.
    // The left inset is 96 and is applied to both sides: the right edge is 2400 - 96 = 2304, not
    // the safe area's own 96 + 2256 = 2352. The width is then 2304 - 96 = 2208.
    DeviceInfo::Init();
    EXPECT_EQ(DeviceInfo::minPosition, (Engine::Vector2{96, 0}));
    EXPECT_EQ(DeviceInfo::maxPosition, (Engine::Vector2{2304, 1080}));
    EXPECT_FLOAT_EQ(DeviceInfo::screenWidth(), 2208);
    EXPECT_FLOAT_EQ(DeviceInfo::screenHeight(), 1080);
}

TEST_F(DeviceInfoTest, InfoListsTheDeviceFactsInOrder) {
    Engine::DeviceProfile profile;
    profile.deviceModel = "Model X";
    profile.deviceName = "Pocket";
    profile.deviceType = Engine::DeviceType::Handheld;
    profile.deviceUniqueIdentifier = "0123abcd";
    profile.operatingSystem = "Android OS 13";
    profile.systemMemorySize = 7680;
    profile.processorCount = 8;
    profile.processorType = "ARM64";
    profile.graphicsDeviceName = "Mali";
    profile.graphicsDeviceVendor = "ARM";
    profile.graphicsMemorySize = 2048;
    profile.dpi = 326.5f;
    profile.fullScreen = true;
    Engine::DeviceProfile::Use(profile);

    std::vector<std::string> lines;
    std::istringstream in(DeviceInfo::GetInfo());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // One fact per line in a fixed order, so a reordered or missing entry shows up as a difference
    // here.
    EXPECT_EQ(lines, (std::vector<std::string>{"Model X", "Pocket", "Handheld", "0123abcd", "Android OS 13", "7680", "8",
                                               "ARM64", "Mali", "ARM", "2048", "326.5", "True"}));
    // std::getline gives the same lines with or without a final newline, so the ending is checked
    // separately.
    EXPECT_TRUE(DeviceInfo::GetInfo().ends_with("True\n"));
}

TEST(DeviceTest, ClipboardRoundTripsThroughTheEngine) {
    std::string seen;
    Engine::GUIUtility::SetCopyHandler([&](const std::string& text) { seen = text; });
    Framework::Device::CopyToClipboard("邀请码 ABC123");
    EXPECT_EQ(Framework::Device::GetFromClipboard(), "邀请码 ABC123");
    EXPECT_EQ(seen, "邀请码 ABC123");
    // The handler refers to the local variable above and must be removed before that variable goes
    // out of scope.
    Engine::GUIUtility::SetCopyHandler(nullptr);
}

}  // namespace
