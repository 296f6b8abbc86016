#include "engine/platform/device_profile.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/debug_log.hpp"
#include "engine/platform/files.hpp"
#include "engine/platform/system_info.hpp"
#include "engine/reset_registry.hpp"

namespace Engine {

namespace {

constexpr std::pair<DeviceType, std::string_view> kDeviceTypes[] = {
    {DeviceType::Unknown, "Unknown"}, {DeviceType::Handheld, "Handheld"},
    {DeviceType::Console, "Console"}, {DeviceType::Desktop, "Desktop"}};

constexpr std::pair<ScreenOrientation, std::string_view> kOrientations[] = {
    {ScreenOrientation::Portrait, "Portrait"},         {ScreenOrientation::PortraitUpsideDown, "PortraitUpsideDown"},
    {ScreenOrientation::LandscapeLeft, "LandscapeLeft"}, {ScreenOrientation::LandscapeRight, "LandscapeRight"},
    {ScreenOrientation::AutoRotation, "AutoRotation"}};

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

template <class Enum, std::size_t N>
std::optional<Enum> ParseName(const std::pair<Enum, std::string_view> (&names)[N], std::string_view text) {
    for (const auto& [value, name] : names)
        if (Lower(name) == Lower(text)) return value;
    return std::nullopt;
}

std::string HostProcessorType() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            auto colon = line.find(':');
            if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
        }
    }
    struct utsname system {};
    return ::uname(&system) == 0 ? system.machine : "unknown";
}

struct ParseFailure {
    std::string message;
};

// Reads the members of `object` that are present into `target`; a wrong type names the member.
template <class T>
void Read(const nlohmann::json& object, const char* group, const char* key, T& target) {
    auto found = object.find(key);
    if (found == object.end()) return;
    try {
        target = found->get<T>();
    } catch (const nlohmann::json::exception&) {
        throw ParseFailure{std::string(group) + "." + key + " has the wrong type"};
    }
}

void ApplyScreen(const nlohmann::json& screen, DeviceProfile& profile) {
    if (!screen.is_object()) throw ParseFailure{"screen must be an object"};
    Read(screen, "screen", "width", profile.screenWidth);
    Read(screen, "screen", "height", profile.screenHeight);
    Read(screen, "screen", "dpi", profile.dpi);
    Read(screen, "screen", "fullScreen", profile.fullScreen);
    Read(screen, "screen", "sleepTimeout", profile.sleepTimeout);
    // A profile that changes the size without a safe area of its own has no unsafe strips.
    if (screen.contains("width") || screen.contains("height"))
        profile.safeArea = {0, 0, static_cast<float>(profile.screenWidth), static_cast<float>(profile.screenHeight)};
    if (auto area = screen.find("safeArea"); area != screen.end()) {
        if (!area->is_object()) throw ParseFailure{"screen.safeArea must be an object"};
        Read(*area, "screen.safeArea", "x", profile.safeArea.x);
        Read(*area, "screen.safeArea", "y", profile.safeArea.y);
        Read(*area, "screen.safeArea", "width", profile.safeArea.width);
        Read(*area, "screen.safeArea", "height", profile.safeArea.height);
    }
    if (auto orientation = screen.find("orientation"); orientation != screen.end()) {
        auto parsed = orientation->is_string() ? ParseName(kOrientations, orientation->get<std::string>()) : std::nullopt;
        if (!parsed) throw ParseFailure{"screen.orientation is not an orientation name"};
        profile.orientation = *parsed;
    }
}

void ApplySystem(const nlohmann::json& system, DeviceProfile& profile) {
    if (!system.is_object()) throw ParseFailure{"system must be an object"};
    Read(system, "system", "deviceModel", profile.deviceModel);
    Read(system, "system", "deviceName", profile.deviceName);
    Read(system, "system", "deviceUniqueIdentifier", profile.deviceUniqueIdentifier);
    Read(system, "system", "operatingSystem", profile.operatingSystem);
    Read(system, "system", "systemMemorySize", profile.systemMemorySize);
    Read(system, "system", "processorType", profile.processorType);
    Read(system, "system", "processorCount", profile.processorCount);
    Read(system, "system", "processorFrequency", profile.processorFrequency);
    Read(system, "system", "graphicsDeviceName", profile.graphicsDeviceName);
    Read(system, "system", "graphicsDeviceVendor", profile.graphicsDeviceVendor);
    Read(system, "system", "graphicsMemorySize", profile.graphicsMemorySize);
    if (auto type = system.find("deviceType"); type != system.end()) {
        auto parsed = type->is_string() ? ParseName(kDeviceTypes, type->get<std::string>()) : std::nullopt;
        if (!parsed) throw ParseFailure{"system.deviceType is not a device type name"};
        profile.deviceType = *parsed;
    }
}

std::optional<std::string> Validate(const DeviceProfile& p) {
    if (p.screenWidth <= 0 || p.screenHeight <= 0) return "the screen size must be positive";
    if (!(p.dpi > 0)) return "the dpi must be positive";
    const Rect& a = p.safeArea;
    if (!(a.width > 0 && a.height > 0 && a.x >= 0 && a.y >= 0 && a.xMax() <= static_cast<float>(p.screenWidth) &&
          a.yMax() <= static_cast<float>(p.screenHeight)))
        return "the safe area must be a non-empty part of the screen";
    if (p.processorCount < 1) return "the processor count must be at least 1";
    return std::nullopt;
}

std::optional<DeviceProfile> BuiltIn(std::string_view name) {
    auto lower = Lower(name);
    if (lower == "desktop") return DeviceProfile::Desktop();
    if (lower == "phone") return DeviceProfile::Phone();
    return std::nullopt;
}

DeviceProfile FromEnvironment() {
    const char* selected = std::getenv("HOTBOOT_DEVICE");
    if (!selected || !*selected) return DeviceProfile::Desktop();
    std::string error;
    if (auto profile = DeviceProfile::Load(selected, &error)) return *profile;
    Debug::LogError("HOTBOOT_DEVICE: " + error + "; using the desktop profile");
    return DeviceProfile::Desktop();
}

}  // namespace

std::string_view ToString(DeviceType type) {
    for (const auto& [value, name] : kDeviceTypes)
        if (value == type) return name;
    return "Unknown";
}

std::string_view ToString(ScreenOrientation orientation) {
    for (const auto& [value, name] : kOrientations)
        if (value == orientation) return name;
    return "Unknown";
}

DeviceProfile DeviceProfile::Desktop() {
    DeviceProfile p;
    p.name = "desktop";
    struct utsname system {};
    bool haveUname = ::uname(&system) == 0;
    p.deviceModel = "Linux PC";
    p.deviceName = haveUname ? system.nodename : "localhost";
    p.deviceType = DeviceType::Desktop;
    p.operatingSystem = haveUname ? std::string(system.sysname) + " " + system.release : "Linux";
    long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    p.systemMemorySize = pages > 0 && pageSize > 0 ? static_cast<int>(pages / 1024 * pageSize / 1024) : 0;
    p.processorType = HostProcessorType();
    p.processorCount = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    p.graphicsDeviceName = "hotboot headless renderer";
    p.graphicsDeviceVendor = "hotboot";
    p.graphicsMemorySize = 1024;
    return p;
}

DeviceProfile DeviceProfile::Phone() {
    DeviceProfile p;
    p.name = "phone";
    p.screenWidth = 2400;
    p.screenHeight = 1080;
    p.dpi = 405.0f;
    p.safeArea = {80, 0, 2320, 1080};
    p.fullScreen = true;
    p.orientation = ScreenOrientation::LandscapeLeft;
    p.sleepTimeout = SleepTimeout::NeverSleep;
    p.touchSupported = true;
    p.deviceModel = "Hotboot HB-P1";
    p.deviceName = "HB-P1";
    p.deviceType = DeviceType::Handheld;
    p.operatingSystem = "Android OS 13 / API-33 (TP1A.220624.014/HBP1)";
    p.systemMemorySize = 7680;
    p.processorType = "ARM64 FP ASIMD AES";
    p.processorCount = 8;
    p.processorFrequency = 2841;
    p.graphicsDeviceName = "Adreno (TM) 650";
    p.graphicsDeviceVendor = "Qualcomm";
    p.graphicsMemorySize = 2048;
    return p;
}

std::optional<DeviceProfile> DeviceProfile::Parse(std::string_view json, std::string* error) {
    auto fail = [&](const std::string& message) -> std::optional<DeviceProfile> {
        if (error) *error = message;
        return std::nullopt;
    };
    auto document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded()) return fail("not valid JSON");
    if (!document.is_object()) return fail("a device profile must be a JSON object");
    try {
        DeviceProfile profile = Desktop();
        if (auto base = document.find("base"); base != document.end()) {
            auto builtIn = base->is_string() ? BuiltIn(base->get<std::string>()) : std::nullopt;
            if (!builtIn) return fail("base must name a built-in profile (desktop or phone)");
            profile = *builtIn;
        }
        Read(document, "profile", "name", profile.name);
        Read(document, "profile", "touchSupported", profile.touchSupported);
        if (auto screen = document.find("screen"); screen != document.end()) ApplyScreen(*screen, profile);
        if (auto system = document.find("system"); system != document.end()) ApplySystem(*system, profile);
        if (auto invalid = Validate(profile)) return fail(*invalid);
        return profile;
    } catch (const ParseFailure& failure) {
        return fail(failure.message);
    }
}

std::optional<DeviceProfile> DeviceProfile::Load(std::string_view nameOrPath, std::string* error) {
    if (auto builtIn = BuiltIn(nameOrPath)) return builtIn;
    std::string readError;
    auto text = Files::ReadAllText(std::string(nameOrPath), &readError);
    if (!text) {
        if (error) *error = "device profile \"" + std::string(nameOrPath) + "\" is neither desktop, phone nor a readable file (" + readError + ")";
        return std::nullopt;
    }
    std::string parseError;
    auto profile = Parse(*text, &parseError);
    if (!profile && error) *error = "device profile " + std::string(nameOrPath) + ": " + parseError;
    if (profile && profile->name.empty()) profile->name = std::string(nameOrPath);
    return profile;
}

DeviceProfile& DeviceProfile::CurrentMutable() {
    static DeviceProfile current = FromEnvironment();
    return current;
}

const DeviceProfile& DeviceProfile::Current() { return CurrentMutable(); }

void DeviceProfile::Use(DeviceProfile profile) {
    CurrentMutable() = std::move(profile);
    SystemInfo::ForgetDeviceUniqueIdentifier();
}

void DeviceProfile::UseEnvironment() { Use(FromEnvironment()); }

bool DeviceProfile::Use(std::string_view nameOrPath, std::string* error) {
    auto profile = Load(nameOrPath, error);
    if (!profile) return false;
    Use(std::move(*profile));
    return true;
}

namespace {
const ResetRegistration kReset{"DeviceProfile", [] { DeviceProfile::UseEnvironment(); }};
}  // namespace

}  // namespace Engine
