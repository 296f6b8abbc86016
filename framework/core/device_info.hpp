#pragma once

#include <string>

#include "engine/platform/math_types.hpp"

namespace Framework {

// The usable screen box, in pixels: from the left edge of the safe area to the same inset on the
// right, over the full height. Filled once at start by the splash; read by the UI scaling code.
class DeviceInfo {
public:
    static Engine::Vector2 minPosition;
    static Engine::Vector2 maxPosition;
    static Engine::Vector2 screenSize;

    static float screenWidth() { return screenSize.x; }
    static float screenHeight() { return screenSize.y; }

    // Sets the three vectors from the screen and its safe area.
    static void Init();

    // Device model, name, type, unique identifier, operating system, memory (MB), processor count
    // and type, graphics device name and vendor, graphics memory (MB), screen dpi and full-screen
    // ("True"/"False"), each on its own line.
    static std::string GetInfo();
};

}  // namespace Framework
