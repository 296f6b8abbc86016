#pragma once

#include <map>
#include <string>

namespace NetWork::SDK {

// Device facts for analytics, the distribution platform and account-service requests, read once
// when the instance is first used.
class DeviceUtil {
public:
    static DeviceUtil& getInstance();

    std::string GetDeviceUid() const { return extras.at("deviceUId"); }
    std::string GetDeviceModel() const { return extras.at("deviceModel"); }
    std::string GetDeviceOperatingSystem() const { return extras.at("operatingSystem"); }

    // "deviceUId", "deviceModel", "ScreenSolution" (width x height) and "operatingSystem".
    std::map<std::string, std::string> extras;

private:
    DeviceUtil();
};

}  // namespace NetWork::SDK
