#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// The platform the application runs on, with the engine's numbering.
enum class RuntimePlatform {
    OSXEditor = 0,
    OSXPlayer = 1,
    WindowsPlayer = 2,
    WindowsEditor = 7,
    IPhonePlayer = 8,
    Android = 11,
    LinuxPlayer = 13,
    LinuxEditor = 16,
    WebGLPlayer = 17,
};

std::string_view ToString(RuntimePlatform platform);
std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view name);

enum class NetworkReachability { NotReachable = 0, ReachableViaCarrierDataNetwork = 1, ReachableViaLocalAreaNetwork = 2 };

// What the host decides about the application. Empty paths take their defaults: the environment
// variables HOTBOOT_DATA_DIR (persistent data), HOTBOOT_ASSETS_DIR (built-in assets),
// HOTBOOT_APP_PATH (application data: the package on Android), HOTBOOT_CACHE_DIR, and otherwise
// folders under the user's data and cache directories. HOTBOOT_PLATFORM and HOTBOOT_VERSION
// override the platform and version when the host leaves them unset.
struct ApplicationConfig {
    std::string persistentDataPath{};
    std::string streamingAssetsPath{};
    std::string dataPath{};
    std::string temporaryCachePath{};
    std::string version{};
    std::string productName{};
    std::string identifier{};
    std::optional<RuntimePlatform> platform{};
    NetworkReachability internetReachability = NetworkReachability::ReachableViaLocalAreaNetwork;
};

// Application facts and requests of the running client. Writable directories (persistent data,
// cache) are created the first time their path is asked for.
class Application {
public:
    using OpenURLHandler = std::function<void(const std::string& url)>;

    // Replaces the whole configuration; the settings and credential stores reopen in the new
    // persistent data directory on their next use.
    static void Configure(const ApplicationConfig& config);
    // Back to the defaults of the environment, with no recorded addresses or quit request.
    static void ResetConfiguration();

    static std::string persistentDataPath();
    static std::string streamingAssetsPath();
    static std::string dataPath();
    static std::string temporaryCachePath();
    static std::string version();
    static std::string productName();
    static std::string identifier();
    static RuntimePlatform platform();
    static void SetPlatform(RuntimePlatform platform);
    static bool isEditor();
    static bool isMobilePlatform();
    static NetworkReachability internetReachability();
    static void SetInternetReachability(NetworkReachability reachability);

    // Frames per second the player aims at; -1 (the default) or 0 for as fast as the loop runs.
    static int targetFrameRate();
    static void SetTargetFrameRate(int framesPerSecond);

    // Ends the player's run with `exitCode`. Without a player the request is only recorded.
    static void Quit(int exitCode = 0);
    static bool quitRequested();

    // Opens an address in the host's browser: the address is recorded and handed to the host's
    // handler (by default only logged). It is never run through a shell.
    static void OpenURL(const std::string& url);
    static void SetOpenURLHandler(OpenURLHandler handler);
    static std::vector<std::string> openedURLs();
    static void ClearOpenedURLs();
};

}  // namespace Engine
