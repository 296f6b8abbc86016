#pragma once

#include <string>

#include "engine/platform/device_profile.hpp"

namespace Engine {

// System facts of the current device profile.
class SystemInfo {
public:
    static std::string deviceModel();
    static std::string deviceName();
    static DeviceType deviceType();
    // The profile's identifier, or else 32 hexadecimal digits made at random once and kept in the
    // persistent data directory ("device_id"), so it stays the same across runs.
    static std::string deviceUniqueIdentifier();
    static std::string operatingSystem();
    static int systemMemorySize();
    static std::string processorType();
    static int processorCount();
    static int processorFrequency();
    static std::string graphicsDeviceName();
    static std::string graphicsDeviceVendor();
    static int graphicsMemorySize();
    static bool supportsTouch();

    static constexpr const char* DeviceIdFileName() { return "device_id"; }
    // Reads the identifier again on next use (after the profile or the data directory changed).
    static void ForgetDeviceUniqueIdentifier();
};

}  // namespace Engine
