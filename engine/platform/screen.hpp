#pragma once

#include "engine/platform/device_profile.hpp"
#include "engine/platform/math_types.hpp"

namespace Engine {

// The screen of the current device profile, in pixels. The settable values change the current
// profile until another one is used.
class Screen {
public:
    static int width();
    static int height();
    static float dpi();
    static Rect safeArea();
    static bool fullScreen();
    static void SetFullScreen(bool fullScreen);
    static ScreenOrientation orientation();
    static void SetOrientation(ScreenOrientation orientation);
    // Seconds, or SleepTimeout::NeverSleep / SleepTimeout::SystemSetting.
    static int sleepTimeout();
    static void SetSleepTimeout(int timeout);
};

}  // namespace Engine
