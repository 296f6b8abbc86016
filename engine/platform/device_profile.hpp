#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/platform/math_types.hpp"

namespace Engine {

enum class DeviceType { Unknown = 0, Handheld = 1, Console = 2, Desktop = 3 };
enum class ScreenOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4, AutoRotation = 5 };

std::string_view ToString(DeviceType type);
std::string_view ToString(ScreenOrientation orientation);

// Screen sleep settings of Screen::sleepTimeout besides a number of seconds.
struct SleepTimeout {
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;
};

// The device the client pretends to run on: its screen and its system facts. Built in are
// "desktop" (1920x1080, no unsafe strips, the host's own system facts) and "phone" (2400x1080
// landscape with a notch on the left: the safe area starts at x = 80). A JSON file can describe
// any other, starting from a built-in one ("base") and replacing what it names:
//   {"base": "phone", "name": "tablet",
//    "screen": {"width": 2048, "height": 1536, "dpi": 264,
//               "safeArea": {"x": 0, "y": 0, "width": 2048, "height": 1536},
//               "fullScreen": true, "orientation": "LandscapeLeft", "sleepTimeout": -2},
//    "touchSupported": true,
//    "system": {"deviceModel": "...", "deviceName": "...", "deviceType": "Handheld",
//               "deviceUniqueIdentifier": "...", "operatingSystem": "...", "systemMemorySize": 4096,
//               "processorType": "...", "processorCount": 8, "processorFrequency": 2400,
//               "graphicsDeviceName": "...", "graphicsDeviceVendor": "...", "graphicsMemorySize": 2048}}
// The current profile comes from the environment variable HOTBOOT_DEVICE (a name or a file path)
// until the host calls Use; main thread only.
struct DeviceProfile {
    std::string name;

    int screenWidth = 1920;
    int screenHeight = 1080;
    float dpi = 96.0f;
    Rect safeArea{0, 0, 1920, 1080};
    bool fullScreen = false;
    ScreenOrientation orientation = ScreenOrientation::LandscapeLeft;
    int sleepTimeout = SleepTimeout::SystemSetting;
    bool touchSupported = false;

    std::string deviceModel;
    std::string deviceName;
    DeviceType deviceType = DeviceType::Desktop;
    // Empty: a random identifier made once and kept in the persistent data directory.
    std::string deviceUniqueIdentifier;
    std::string operatingSystem;
    int systemMemorySize = 0;  // megabytes
    std::string processorType;
    int processorCount = 1;
    int processorFrequency = 0;  // megahertz
    std::string graphicsDeviceName;
    std::string graphicsDeviceVendor;
    int graphicsMemorySize = 0;  // megabytes

    static DeviceProfile Desktop();
    static DeviceProfile Phone();

    // A built-in profile by name, or else a JSON file at `nameOrPath`. Nullopt with the reason in
    // `error` when neither gives a valid profile.
    static std::optional<DeviceProfile> Load(std::string_view nameOrPath, std::string* error = nullptr);
    static std::optional<DeviceProfile> Parse(std::string_view json, std::string* error = nullptr);

    static const DeviceProfile& Current();
    static void Use(DeviceProfile profile);
    // Loads and uses a profile; false (and the current profile kept) when it cannot be loaded.
    static bool Use(std::string_view nameOrPath, std::string* error = nullptr);
    // Uses the profile HOTBOOT_DEVICE names (desktop when unset or unusable, with an error logged).
    static void UseEnvironment();

private:
    friend class Screen;
    static DeviceProfile& CurrentMutable();
};

}  // namespace Engine
