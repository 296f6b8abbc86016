/*
 * Forwards each call to the current DeviceProfile and keeps no values of its own. Getters read
 * through Current and setters write through CurrentMutable, so a set value lives in the profile
 * itself, and it is stored without a range check.
 */
#include "engine/platform/screen.hpp"

namespace Engine {

int Screen::width() { return DeviceProfile::Current().screenWidth; }
int Screen::height() { return DeviceProfile::Current().screenHeight; }
float Screen::dpi() { return DeviceProfile::Current().dpi; }
Rect Screen::safeArea() { return DeviceProfile::Current().safeArea; }
bool Screen::fullScreen() { return DeviceProfile::Current().fullScreen; }
void Screen::SetFullScreen(bool fullScreen) { DeviceProfile::CurrentMutable().fullScreen = fullScreen; }
ScreenOrientation Screen::orientation() { return DeviceProfile::Current().orientation; }
void Screen::SetOrientation(ScreenOrientation orientation) { DeviceProfile::CurrentMutable().orientation = orientation; }
int Screen::sleepTimeout() { return DeviceProfile::Current().sleepTimeout; }
void Screen::SetSleepTimeout(int timeout) { DeviceProfile::CurrentMutable().sleepTimeout = timeout; }

}  // namespace Engine
