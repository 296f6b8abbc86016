/*
 * Keeps one process-wide record of the configuration, platform, frame rate, quit request and
 * opened addresses, and answers the static Application calls from it under a mutex. Configure
 * resolves a complete configuration at once, taking each empty value from the environment and then
 * from a default, and then closes the stores that keep files in the data directory. The two
 * writable paths are created when asked for; the other paths are returned as plain text. The
 * player, the URL handler and the stores are called after the mutex is released, because it is not
 * recursive and they may ask Application something in turn.
 */
#include "engine/platform/application.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <utility>

#include "engine/debug_log.hpp"
#include "engine/platform/credential_store.hpp"
#include "engine/platform/files.hpp"
#include "engine/platform/player_prefs.hpp"
#include "engine/platform/system_info.hpp"
#include "engine/player.hpp"
#include "engine/reset_registry.hpp"

namespace Engine {

namespace {

// Read in both directions, by ToString and ParseRuntimePlatform. An enumerator without a row here
// prints as "Unknown" and cannot be parsed; the array size has to grow with the rows.
constexpr std::array<std::pair<RuntimePlatform, std::string_view>, 9> kPlatformNames{{
    {RuntimePlatform::OSXEditor, "OSXEditor"},
    {RuntimePlatform::OSXPlayer, "OSXPlayer"},
    {RuntimePlatform::WindowsPlayer, "WindowsPlayer"},
    {RuntimePlatform::WindowsEditor, "WindowsEditor"},
    {RuntimePlatform::IPhonePlayer, "IPhonePlayer"},
    {RuntimePlatform::Android, "Android"},
    {RuntimePlatform::LinuxPlayer, "LinuxPlayer"},
    {RuntimePlatform::LinuxEditor, "LinuxEditor"},
    {RuntimePlatform::WebGLPlayer, "WebGLPlayer"},
}};

// An unset variable and an empty one both give an empty string, so Resolve falls through to the
// next default in either case.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Takes the XDG variable first, then HOME, then the temporary directory. XDG_DATA_HOME=/x gives
// /x/hotboot; HOME=/home/u alone gives /home/u/.local/share/hotboot; with neither, user 1000 gets
// /tmp/hotboot-1000/data. The leaf keeps data and cache apart in that last case, where both share
// one root, and the user id keeps users apart.
std::filesystem::path UserDirectory(const char* xdgVariable, const char* homeRelative, const char* tempLeaf) {
    if (auto xdg = Environment(xdgVariable); !xdg.empty()) return std::filesystem::path(xdg) / "hotboot";
    if (auto home = Environment("HOME"); !home.empty()) return std::filesystem::path(home) / homeRelative / "hotboot";
    std::error_code ec;
    auto temp = std::filesystem::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    return temp / ("hotboot-" + std::to_string(::getuid())) / tempLeaf;
}

// Follows the Linux link to the running binary, so the result does not depend on the directory the
// program was started from. That directory is the fallback when the link cannot be read.
std::string ExecutableDirectory() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

struct ApplicationState {
    std::mutex mutex;
    ApplicationConfig config;
    RuntimePlatform platform = RuntimePlatform::Android;
    // These two hold the last path whose directory was created successfully; EnsureDirectory
    // compares against them to skip the file system on later calls.
    std::string createdDataPath;
    std::string createdCachePath;
    int targetFrameRate = -1;
    bool quitRequested = false;
    std::vector<std::string> openedURLs;
    Application::OpenURLHandler openURLHandler;

    // Fills every unset value from the environment and the defaults.
    void Resolve(ApplicationConfig given) {
        config = std::move(given);
        if (config.productName.empty()) config.productName = "hotboot";
        if (config.identifier.empty()) config.identifier = "com.hotboot.client";
        // The order of precedence is the host's value, the environment, then the constant; each
        // step runs only while the value is still empty.
        if (config.version.empty()) config.version = Environment("HOTBOOT_VERSION");
        if (config.version.empty()) config.version = "1.0.0";
        if (config.persistentDataPath.empty()) config.persistentDataPath = Environment("HOTBOOT_DATA_DIR");
        if (config.persistentDataPath.empty())
            config.persistentDataPath = (UserDirectory("XDG_DATA_HOME", ".local/share", "data") / config.identifier).string();
        if (config.temporaryCachePath.empty()) config.temporaryCachePath = Environment("HOTBOOT_CACHE_DIR");
        if (config.temporaryCachePath.empty())
            config.temporaryCachePath = (UserDirectory("XDG_CACHE_HOME", ".cache", "cache") / config.identifier).string();
        if (config.dataPath.empty()) config.dataPath = Environment("HOTBOOT_APP_PATH");
        if (config.dataPath.empty()) config.dataPath = ExecutableDirectory();
        if (config.streamingAssetsPath.empty()) config.streamingAssetsPath = Environment("HOTBOOT_ASSETS_DIR");
        // Has to come after dataPath is settled, since the default is built from it: /opt/app
        // gives /opt/app/StreamingAssets.
        if (config.streamingAssetsPath.empty())
            config.streamingAssetsPath = (std::filesystem::path(config.dataPath) / "StreamingAssets").string();
        // Set first, so an unknown name in HOTBOOT_PLATFORM leaves Android in place. It also drops
        // whatever an earlier SetPlatform chose.
        platform = RuntimePlatform::Android;
        if (config.platform) {
            platform = *config.platform;
        } else if (auto name = Environment("HOTBOOT_PLATFORM"); !name.empty()) {
            if (auto parsed = ParseRuntimePlatform(name)) platform = *parsed;
        }
        // Forgotten even if the paths come out the same, so the next request creates the
        // directories again if they have gone.
        createdDataPath.clear();
        createdCachePath.clear();
    }

    // Resolves on construction, so a getter called before any Configure already sees the
    // environment's defaults.
    ApplicationState() { Resolve({}); }
};

// Built on first use, which lets code running during static initialisation reach it in any order.
ApplicationState& State() {
    static ApplicationState state;
    return state;
}

// Returns `path`, creating the directory the first time it is handed out.
std::string EnsureDirectory(const std::string& path, std::string& createdPath) {
    // A failed creation leaves createdPath unchanged, so the next request tries again.
    if (createdPath != path) {
        std::string error;
        if (Files::CreateDirectories(path, &error)) {
            createdPath = path;
        } else {
            Debug::LogError("Application: " + error);
        }
    }
    // The path is returned even when creation failed; the caller learns of it from the log or from
    // its own first file operation.
    return path;
}

// The stores keep their files in the persistent data directory: they reopen after it changes.
void CloseStoresOfOldConfiguration() {
    PlayerPrefs::Close();
    Credentials::Close();
    SystemInfo::ForgetDeviceUniqueIdentifier();
}

}  // namespace

std::string_view ToString(RuntimePlatform platform) {
    for (const auto& [value, name] : kPlatformNames)
        if (value == platform) return name;
    return "Unknown";
}

// Compares whole names without regard to case: "android" gives Android, while "linux" matches no
// row and gives nullopt.
std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view name) {
    auto lower = [](std::string_view text) {
        std::string out(text);
        // The parameter is unsigned char because tolower is undefined for negative values, which a
        // plain char may hold.
        std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return out;
    };
    for (const auto& [value, known] : kPlatformNames)
        if (lower(known) == lower(name)) return value;
    return std::nullopt;
}

void Application::Configure(const ApplicationConfig& config) {
    {
        auto& state = State();
        std::lock_guard lock(state.mutex);
        state.Resolve(config);
    }
    // Runs after the lock is released. The credential store holds its own mutex while it asks for
    // persistentDataPath, so closing it with this mutex held would take the two in the opposite
    // order and could deadlock.
    CloseStoresOfOldConfiguration();
}

// Clears the fields that Resolve leaves alone, then lets Configure restore the rest. The inner
// scope ends first because Configure takes the same mutex.
void Application::ResetConfiguration() {
    {
        auto& state = State();
        std::lock_guard lock(state.mutex);
        state.targetFrameRate = -1;
        state.quitRequested = false;
        state.openedURLs.clear();
        state.openURLHandler = nullptr;
    }
    Configure({});
}

std::string Application::persistentDataPath() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return EnsureDirectory(state.config.persistentDataPath, state.createdDataPath);
}

std::string Application::temporaryCachePath() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return EnsureDirectory(state.config.temporaryCachePath, state.createdCachePath);
}

std::string Application::streamingAssetsPath() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.config.streamingAssetsPath;
}

std::string Application::dataPath() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.config.dataPath;
}

std::string Application::version() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.config.version;
}

std::string Application::productName() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.config.productName;
}

std::string Application::identifier() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.config.identifier;
}

RuntimePlatform Application::platform() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.platform;
}

// Lasts until the next Configure, which resolves the platform afresh.
void Application::SetPlatform(RuntimePlatform platform) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.platform = platform;
}

// Goes through platform(), which takes the lock itself, so this must not be called with the mutex
// held.
bool Application::isEditor() {
    auto p = platform();
    return p == RuntimePlatform::OSXEditor || p == RuntimePlatform::WindowsEditor || p == RuntimePlatform::LinuxEditor;
}

bool Application::isMobilePlatform() {
    auto p = platform();
    return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}

NetworkReachability Application::internetReachability() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.config.internetReachability;
}

// Written into the configuration itself, so the next Configure replaces it.
void Application::SetInternetReachability(NetworkReachability reachability) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.config.internetReachability = reachability;
}

int Application::targetFrameRate() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.targetFrameRate;
}

void Application::SetTargetFrameRate(int framesPerSecond) {
    {
        auto& state = State();
        std::lock_guard lock(state.mutex);
        state.targetFrameRate = framesPerSecond;
    }
    // The player takes 0.0 for no cap, so -1 and 0 both become 0.0 while 60 becomes 60.0. Without
    // a current player the number is just stored.
    if (auto* player = Player::Current()) player->SetFrameRateCap(framesPerSecond > 0 ? framesPerSecond : 0.0);
}

void Application::Quit(int exitCode) {
    {
        auto& state = State();
        std::lock_guard lock(state.mutex);
        // Stays set until ResetConfiguration, whether or not a player was there to stop.
        state.quitRequested = true;
    }
    if (auto* player = Player::Current()) {
        player->Quit(exitCode);
    } else {
        Debug::LogWarning("Application.Quit(" + std::to_string(exitCode) + ") without a running player");
    }
}

bool Application::quitRequested() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.quitRequested;
}

void Application::OpenURL(const std::string& url) {
    OpenURLHandler handler;
    {
        auto& state = State();
        std::lock_guard lock(state.mutex);
        state.openedURLs.push_back(url);
        // Copied under the lock and called after it, so the handler may call Application again or
        // install another handler without deadlocking.
        handler = state.openURLHandler;
    }
    if (handler) {
        handler(url);
    } else {
        Debug::Log("Application.OpenURL: " + url);
    }
}

void Application::SetOpenURLHandler(OpenURLHandler handler) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.openURLHandler = std::move(handler);
}

std::vector<std::string> Application::openedURLs() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    // Returns a copy, which stays valid while other calls add to or clear the list.
    return state.openedURLs;
}

void Application::ClearOpenedURLs() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.openedURLs.clear();
}

namespace {
// Constructed during static initialisation, handing the registry a callback under the name
// "Application" that restores the defaults.
const ResetRegistration kReset{"Application", [] { Application::ResetConfiguration(); }};
}  // namespace

}  // namespace Engine
