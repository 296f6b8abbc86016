/*
 * Checks the device profile that stands behind Screen and SystemInfo. A profile is chosen by
 * built-in name, by file path or through an environment variable, and from then on both classes
 * answer from it. Files and JSON text start from a base profile and replace only the fields they
 * give; invalid ones are refused with a reason. The current profile is process-wide, so the tests
 * put the desktop one back through a guard. The last test covers the device identifier, which is
 * kept with the application's data.
 */
#include "engine/platform/device_profile.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/platform/files.hpp"
#include "engine/platform/screen.hpp"
#include "engine/platform/system_info.hpp"
#include "tests/engine/platform/platform_test_support.hpp"

using Engine::DeviceProfile;
using Engine::Rect;
using Engine::Screen;
using Engine::SystemInfo;
using PlatformTest::TempDir;

namespace {

// Restoring in a destructor also covers a test that leaves early through a failed ASSERT.
struct ProfileGuard {
    ~ProfileGuard() { DeviceProfile::Use(DeviceProfile::Desktop()); }
};

}  // namespace

TEST(DeviceProfile, BuiltInProfilesByName) {
    ProfileGuard guard;
    // Names match without regard to case: the profile calls itself "phone".
    ASSERT_TRUE(DeviceProfile::Use("Phone"));
    EXPECT_EQ(Screen::width(), 2400);
    EXPECT_EQ(Screen::height(), 1080);
    // The safe area leaves a strip of 80 pixels on the left and reaches the right edge: 80 + 2320
    // = 2400.
    EXPECT_EQ(Screen::safeArea(), (Rect{80, 0, 2320, 1080}));
    EXPECT_EQ(Screen::orientation(), Engine::ScreenOrientation::LandscapeLeft);
    EXPECT_EQ(SystemInfo::deviceType(), Engine::DeviceType::Handheld);
    EXPECT_TRUE(SystemInfo::supportsTouch());

    ASSERT_TRUE(DeviceProfile::Use("desktop"));
    EXPECT_EQ(Screen::safeArea(), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(SystemInfo::deviceType(), Engine::DeviceType::Desktop);
    // Only lower bounds are checked here, so the test does not depend on particular processor or
    // memory figures.
    EXPECT_GE(SystemInfo::processorCount(), 1);
    EXPECT_GT(SystemInfo::systemMemorySize(), 0);

    Screen::SetSleepTimeout(Engine::SleepTimeout::NeverSleep);
    Screen::SetFullScreen(true);
    EXPECT_EQ(Screen::sleepTimeout(), Engine::SleepTimeout::NeverSleep);
    EXPECT_TRUE(Screen::fullScreen());
}

TEST(DeviceProfile, EnvironmentSelectsTheProfile) {
    ProfileGuard guard;
    PlatformTest::LogCapture log;
    ::setenv("HOTBOOT_DEVICE", "phone", 1);
    // The variable is read at this call; setting it alone changes nothing.
    DeviceProfile::UseEnvironment();
    EXPECT_EQ(DeviceProfile::Current().name, "phone");
    ::setenv("HOTBOOT_DEVICE", "no-such-device", 1);
    DeviceProfile::UseEnvironment();
    // An unknown name in the environment falls back to the desktop profile with a warning. It does
    // not keep the phone chosen just before, unlike a failed Use, which leaves the current profile
    // alone.
    EXPECT_EQ(DeviceProfile::Current().name, "desktop");
    EXPECT_TRUE(log.Contains("no-such-device"));
    ::unsetenv("HOTBOOT_DEVICE");
}

TEST(DeviceProfile, FileOverridesItsBase) {
    ProfileGuard guard;
    TempDir dir;
    // Only some fields are given. The width of 2400 and the operating system come from the phone,
    // and the new safe area fits that width, since 100 + 2200 = 2300.
    ASSERT_TRUE(Engine::Files::WriteAllText(dir / "tall.json", R"({
        "base": "phone", "name": "tall phone",
        "screen": {"dpi": 500, "safeArea": {"x": 100, "y": 0, "width": 2200, "height": 1080}},
        "system": {"deviceModel": "Tall 1", "deviceType": "handheld", "deviceUniqueIdentifier": "fixed-id"}})"));
    std::string error;
    ASSERT_TRUE(DeviceProfile::Use((dir / "tall.json").string(), &error)) << error;
    EXPECT_EQ(Screen::width(), 2400);
    EXPECT_FLOAT_EQ(Screen::dpi(), 500);
    EXPECT_EQ(Screen::safeArea(), (Rect{100, 0, 2200, 1080}));
    EXPECT_EQ(SystemInfo::deviceModel(), "Tall 1");
    EXPECT_EQ(SystemInfo::operatingSystem(), DeviceProfile::Phone().operatingSystem);
    EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), "fixed-id");

    // Resizing without a safe area of its own leaves no unsafe strip.
    auto resized = DeviceProfile::Parse(R"({"base": "phone", "screen": {"width": 1280, "height": 720}})");
    ASSERT_TRUE(resized);
    // The phone's own area would end at 2400, far outside a width of 1280, so the whole new screen
    // becomes the safe area.
    EXPECT_EQ(resized->safeArea, (Rect{0, 0, 1280, 720}));
}

TEST(DeviceProfile, InvalidProfilesAreRefusedWithAReason) {
    ProfileGuard guard;
    // Starts from a profile other than the desktop default, so the last check can tell keeping the
    // current profile from falling back.
    DeviceProfile::Use("phone");
    // Each text is paired with a fragment its error must contain. The safe area case names no base
    // and still fails, because 100 + 1900 = 2000 exceeds the default width of 1920.
    const std::pair<const char*, const char*> cases[] = {
        {"{", "not valid JSON"},
        {"[1]", "JSON object"},
        {R"({"base": "tablet"})", "base"},
        {R"({"screen": {"width": "wide"}})", "screen.width"},
        {R"({"screen": {"width": 0}})", "screen size"},
        {R"({"screen": {"safeArea": {"x": 100, "y": 0, "width": 1900, "height": 1080}}})", "safe area"},
        {R"({"screen": {"orientation": "Sideways"}})", "orientation"},
        {R"({"system": {"deviceType": "Toaster"}})", "deviceType"},
    };
    for (const auto& [json, reason] : cases) {
        std::string error;
        EXPECT_FALSE(DeviceProfile::Parse(json, &error)) << json;
        EXPECT_NE(error.find(reason), std::string::npos) << json << " -> " << error;
    }
    std::string error;
    // Text that is not a built-in name is taken as a file path, and the error repeats it.
    EXPECT_FALSE(DeviceProfile::Use("/no/such/profile.json", &error));
    EXPECT_NE(error.find("/no/such/profile.json"), std::string::npos);
    EXPECT_EQ(DeviceProfile::Current().name, "phone") << "a failed selection keeps the current profile";
}

TEST(SystemInfo, DeviceIdentifierStaysTheSameAcrossRuns) {
    PlatformTest::TempApplication app;
    // This profile fixes no identifier, unlike the file with "fixed-id" above, so one has to be
    // generated and stored.
    DeviceProfile::Use(DeviceProfile::Desktop());
    std::string first = SystemInfo::deviceUniqueIdentifier();
    EXPECT_EQ(first.size(), 32u);
    // With the copy in memory gone, the same answer can only come from what was saved in the data
    // directory.
    SystemInfo::ForgetDeviceUniqueIdentifier();  // as a new process would
    EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), first);
    {
        PlatformTest::TempApplication otherDevice;
        // A new data directory holds no saved identifier, so a different one is made.
        EXPECT_NE(SystemInfo::deviceUniqueIdentifier(), first);
    }
}
