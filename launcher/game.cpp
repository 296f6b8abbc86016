#include "launcher/game.hpp"

#include <filesystem>
#include <system_error>

#include "engine/game_object.hpp"
#include "engine/object.hpp"
#include "engine/platform/application.hpp"
#include "engine/reset_registry.hpp"
#include "framework/asset/asset_loader.hpp"
#include "framework/core/naming.hpp"
#include "framework/log/log_manager.hpp"
#include "launcher/intranet_switch.hpp"
#include "launcher/remote_configuration.hpp"
#include "launcher/update/http_downloader.hpp"

namespace {

using Framework::RuntimeConfiguration;

// Kept in one struct so that ResetState can restore all of it with a single assignment; a field
// added here is reset without further code.
struct State {
    std::shared_ptr<RemoteConfiguration> remoteConfiguration;
    std::optional<std::string> version;
    bool isTestMode = false;
    bool isOnline = false;
    Engine::Handle<Game> instance;
};

// Built on first use, so it is ready even when called while other static objects are being
// initialised.
State& state() {
    static State value;
    return value;
}

// Null until a configuration is set. The pointer is borrowed and must not be kept across
// SetRemoteConfiguration or ResetState.
const RemoteConfiguration* Remote() { return state().remoteConfiguration.get(); }

}  // namespace

Game::Game() = default;
Game::Game(ReleasePlatform platform, std::shared_ptr<RuntimeConfiguration> runtimeConfiguration)
    : platform(platform), _runtimeConfiguration(std::move(runtimeConfiguration)) {}
Game::~Game() = default;

Game* Game::instance() { return state().instance.Get(); }
const std::shared_ptr<RemoteConfiguration>& Game::remoteConfiguration() { return state().remoteConfiguration; }
void Game::SetRemoteConfiguration(std::shared_ptr<RemoteConfiguration> configuration) {
    state().remoteConfiguration = std::move(configuration);
}
const std::optional<std::string>& Game::version() { return state().version; }
bool Game::isTestMode() { return state().isTestMode; }
void Game::SetIsTestMode(bool value) { state().isTestMode = value; }
bool Game::isOnline() { return state().isOnline; }
// Going offline also leaves the entered game, but going online does not enter it.
void Game::SetIsOnline(bool value) {
    state().isOnline = value;
    if (!value) isEnteredGame = false;
}

// False until InitAppVersion has stored a version. Afterwards a configured "AppVersion" that
// differs from the application's version marks a test build.
bool Game::IsProductionBuild() { return version() == Engine::Application::version(); }

RuntimeConfiguration* Game::runtimeConfiguration() {
    auto* game = instance();
    return game ? game->_runtimeConfiguration.get() : nullptr;
}

RuntimeConfiguration::AssetConfiguration* Game::assetConfiguration() {
    auto* game = instance();
    return game ? game->_assetConfiguration.get() : nullptr;
}

std::optional<std::string> Game::latestAppVersion() {
    return Remote() ? Remote()->GetString("appver", std::nullopt) : std::nullopt;
}
std::optional<std::string> Game::latestAppUri() {
    return Remote() ? Remote()->GetString("appuri", std::nullopt) : std::nullopt;
}
std::optional<std::string> Game::announcementUrl() {
    return Remote() ? Remote()->GetString("announcement", std::nullopt) : std::nullopt;
}
// No remote configuration gives nullopt, while one that lacks the entry is asked to fall back to
// an empty string, so callers must handle both.
std::optional<std::string> Game::webBindBuidUrl() {
    return Remote() ? Remote()->GetString("weburl", "") : std::nullopt;
}
// On unless the remote configuration turns it off, so a launcher that has not received one keeps
// updates enabled.
bool Game::updateEnabled() { return !Remote() || Remote()->GetBool("updateEnabled", true); }
bool Game::codeExchangeEnabled() { return !Remote() || Remote()->GetBool("codeExchangeEnabled", true); }
std::string Game::notifyUrl() { return Remote() ? Remote()->GetString("notifyUrl", "").value_or("") : ""; }
std::string Game::sdkRequestUrl() {
    // The default is given twice because GetString returns an optional; value_or covers an empty
    // result.
    return Remote() ? Remote()->GetString("sdkUrl", defaultSdkRequestUrl).value_or(defaultSdkRequestUrl)
                    : defaultSdkRequestUrl;
}
bool Game::scriptVideoEnabled() { return !Remote() || Remote()->GetBool("scriptVideoEnabled", true); }
bool Game::drawAnimSwitch() { return !Remote() || Remote()->GetBool("drawAnimSwitch", true); }
std::int32_t Game::localTime() { return Remote() ? Remote()->GetInt("localTime", 0) : 0; }
std::int32_t Game::activeImageId() { return Remote() ? Remote()->GetInt("activeImageId", 0) : 0; }
std::string Game::runMarqueeUrl() {
    return Remote() ? Remote()->GetString("runmarquee", defaultRunMarqueeUrl).value_or(defaultRunMarqueeUrl)
                    : defaultRunMarqueeUrl;
}
// Unlike the switches above this is a number and is off by default: reporting needs a remote value
// of 1 or more.
bool Game::canReport() { return Remote() && Remote()->GetInt("canReport", 0) > 0; }

bool Game::useStreamingAssets() {
    auto* config = runtimeConfiguration();
    return config && config->GetBool("useStreamingAssets", false);
}
std::optional<std::string> Game::streamingAssetsPath() {
    auto* config = runtimeConfiguration();
    return config ? config->GetString("StreamingAssetsPath", std::nullopt) : std::nullopt;
}
bool Game::compatibleVersion() {
    auto* config = runtimeConfiguration();
    return config && config->GetBool("compatibleVersion", false);
}
std::optional<std::string> Game::compatibleAssetsPath() {
    auto* config = runtimeConfiguration();
    return config ? config->GetString("CompatibleAssetsPath", std::nullopt) : std::nullopt;
}

// The sources are asked in order and the first yes wins. A remote 0 does not switch the guide off
// but passes the question on to the runtime configuration. If that says false, the presence of the
// file still turns the guide on.
bool Game::guideEnable() {
    if (Remote() && Remote()->GetInt("guideEnable", 0) > 0) return true;
    auto* config = runtimeConfiguration();
    if (!config) return true;
    if (config->GetBool("guideEnable", true)) return true;
    std::error_code error;
    // The error code overload does not throw; a failed lookup counts as no file.
    return std::filesystem::exists(std::string(GuideEnableFile), error);
}

// Test mode overrides the configured publisher. Nullopt means that there is no current Game or
// that it has no runtime configuration.
std::optional<RuntimeConfiguration::Publisher> Game::publisher() {
    if (isTestMode()) return RuntimeConfiguration::Publisher::Cp;
    auto* config = runtimeConfiguration();
    if (!config) return std::nullopt;
    return config->publisher;
}

std::int32_t Game::GetPlantformForm() {
    auto* game = instance();
    return ChannelCode(game ? game->platform : ReleasePlatform::None);
}

void Game::ResetState() {
    state() = State{};
    isManuallyLogout = false;
    WhetherTryToReconnect = true;
    isEnteredGame = false;
    assetVersion.reset();
    zipVersion.reset();
    zipSize.reset();
    HotfixDllInit = false;
    CompressZipFileFinish = false;
    isPelcar = false;
    defaultSdkRequestUrl = "https://localhost/";
    defaultRunMarqueeUrl.clear();
    analyticsProductionAppId.clear();
    analyticsTestAppId.clear();
    analyticsServerUrl.clear();
    crashReportAppId.clear();
    crashReportChannelId.clear();
    crashReportServerUrl.clear();
    updateConcurrency = 1;
}

void Game::Awake() {
    // A later Game removes its whole object and returns before it can change the flags or
    // configuration set up by the first.
    if (instance()) {
        Engine::Object::Destroy(gameObject());
        return;
    }
    // Must come before the calls to useStreamingAssets and streamingAssetsPath below, which find
    // the runtime configuration through the instance and would otherwise see none.
    state().instance = this;
    HotfixDllInit = false;
    CompressZipFileFinish = false;
    // Runs before the first lookups by key, which begin with "AppVersion" in InitAppVersion.
    if (_runtimeConfiguration) _runtimeConfiguration->Init();
    InitAppVersion();

    auto asset = std::make_shared<RuntimeConfiguration::AssetConfiguration>();
    if (_runtimeConfiguration) {
        asset->assetEnv = _runtimeConfiguration->assetEnv;
        asset->decryptKey = _runtimeConfiguration->decryptKey;
        // Sign-extended: a negative length stays what it was written as.
        asset->assetLength =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(_runtimeConfiguration->assetLength));
    }
    // Streaming assets without a configured path leave the search path empty; otherwise assets are
    // looked up in "res" under the persistent data folder.
    if (useStreamingAssets())
        asset->searchPath = streamingAssetsPath().value_or("");
    else
        asset->searchPath = (std::filesystem::path(Engine::Application::persistentDataPath()) / "res").string();
    asset->naming = std::make_shared<Framework::Naming::Md5Naming>();
    _assetConfiguration = asset;
    // Done once all fields are filled, because the loader is given the contents and not the shared
    // pointer.
    Framework::Asset::AssetLoader::assetConfiguration = *asset;

    // True for any platform other than Corvel, including None.
    isPelcar = platform != ReleasePlatform::Corvel;
}

// An empty "AppVersion" is treated like a missing one. The log manager gets the same version, so
// log entries and the production test cannot start from different values.
void Game::InitAppVersion() {
    std::optional<std::string> configured;
    if (_runtimeConfiguration) configured = _runtimeConfiguration->GetString("AppVersion", std::nullopt);
    state().version = configured && !configured->empty() ? *configured : Engine::Application::version();
    Framework::Log::LogManager::gameVersion = *state().version;
}

namespace {
const Engine::ResetRegistration kReset{"Game", [] { Game::ResetState(); }};

// Launcher services that only game code calls: a static library's object that nothing in the
// binary refers to is left out of it, and a module could not resolve them.
[[gnu::used]] void (*const kGameCodeServices[])() = {&IntranetSwitch::Check};
}  // namespace
