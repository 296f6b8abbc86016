#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/component.hpp"
#include "framework/core/asset_configuration.hpp"
#include "framework/core/runtime_configuration.hpp"
#include "launcher/definitions/download_stage.hpp"
#include "launcher/release_platform.hpp"
#include "launcher/update/http_config.hpp"

struct BuildFile;
class HttpDownloader;
class RemoteConfiguration;

// The launcher's root component and the static launch state of the whole client: the remote
// configuration, the versions in play, the run-time flags shared with the game code, the channel
// of the build and the switches derived from the remote and the runtime configuration. The first
// Game to wake stays the only one; its object must survive scene changes, since later stages run
// their routines on it. Main thread only.
class Game : public Engine::Component {
public:
    static constexpr std::string_view Prefix = "and";
    static constexpr std::string_view AssetsKey = "resv";
    static constexpr std::string_view ZipKey = "zipVersion";
    static constexpr std::string_view GuideEnableFile = "./.guide";

    Game();
    Game(ReleasePlatform platform, std::shared_ptr<Framework::RuntimeConfiguration> runtimeConfiguration);
    ~Game() override;

    // Set in the scene before the component wakes.
    ReleasePlatform platform = ReleasePlatform::None;
    std::shared_ptr<Framework::RuntimeConfiguration> _runtimeConfiguration;
    // Built when the component wakes; the asset loader holds a copy.
    std::shared_ptr<Framework::RuntimeConfiguration::AssetConfiguration> _assetConfiguration;
    // The manifest download's downloader while one is held, with the addresses it works on
    // (declared first: the downloader refers to them until it is gone).
    HttpConfig downloaderConfig;
    std::unique_ptr<HttpDownloader> downloader;

    // Plain launch state, for the launcher and the game code.
    static inline bool isManuallyLogout = false;
    static inline bool WhetherTryToReconnect = true;
    static inline bool isEnteredGame = false;
    static inline std::optional<std::string> assetVersion;
    static inline std::optional<std::string> zipVersion;
    static inline std::optional<std::string> zipSize;
    // Set once the game code is loaded; cleared when Game wakes.
    static inline bool HotfixDllInit = false;
    // Set by the update controller when the first-package archive is found installed.
    static inline bool CompressZipFileFinish = false;
    static inline bool isPelcar = false;

    // Build data: the answers of sdkRequestUrl and runMarqueeUrl while the remote configuration
    // does not name them.
    static inline std::string defaultSdkRequestUrl = "https://localhost/";
    static inline std::string defaultRunMarqueeUrl;
    // Build data of the event-analytics start: the application ids of the production and the
    // test project and the receiving server.
    static inline std::string analyticsProductionAppId;
    static inline std::string analyticsTestAppId;
    static inline std::string analyticsServerUrl;
    // Build data of the crash-report start: the application id, the 10-digit id and the server
    // that takes the reports of earlier crashes.
    static inline std::string crashReportAppId;
    static inline std::string crashReportChannelId;
    static inline std::string crashReportServerUrl;
    // Build data of the resource update: the requests in flight at once.
    static inline int updateConcurrency = 1;
    // Takes the analytics and crash-report build data from the build file's sections.
    static void UseReportingBuildData(const BuildFile& build);

    // The first Game that woke (null before, and once its object is gone).
    static Game* instance();
    static const std::shared_ptr<RemoteConfiguration>& remoteConfiguration();
    // The remote-configuration fetch sets it (null clears it).
    static void SetRemoteConfiguration(std::shared_ptr<RemoteConfiguration> configuration);
    static const std::optional<std::string>& version();
    static bool isTestMode();
    static void SetIsTestMode(bool value);
    static bool isOnline();
    // false also clears isEnteredGame.
    static void SetIsOnline(bool value);
    // `version` equals the platform's application version: a build whose runtime configuration
    // names another "AppVersion" is a test build.
    static bool IsProductionBuild();

    static Framework::RuntimeConfiguration* runtimeConfiguration();
    static Framework::RuntimeConfiguration::AssetConfiguration* assetConfiguration();
    static bool disableAppCheck() { return false; }
    static std::optional<std::string> rawAssetsPath() { return std::nullopt; }

    // Switches of the remote configuration, read from it each time they are asked.
    static std::optional<std::string> latestAppVersion();
    static std::optional<std::string> latestAppUri();
    static std::optional<std::string> announcementUrl();
    static std::optional<std::string> webBindBuidUrl();
    static bool updateEnabled();
    static bool codeExchangeEnabled();
    static std::string notifyUrl();
    static std::string sdkRequestUrl();
    static bool scriptVideoEnabled();
    static bool drawAnimSwitch();
    static std::int32_t localTime();
    static std::int32_t activeImageId();
    static std::string runMarqueeUrl();
    static bool canReport();

    // Switches of the runtime configuration.
    static bool useStreamingAssets();
    static std::optional<std::string> streamingAssetsPath();
    static bool compatibleVersion();
    static std::optional<std::string> compatibleAssetsPath();
    static bool guideEnable();
    // Cp while in test mode; nullopt without a runtime configuration.
    static std::optional<Framework::RuntimeConfiguration::Publisher> publisher();

    // Starts the remote-configuration fetch on instance: "versions.json" over the network lines,
    // ending in OnGetRemoteConfiguration (10006) or, once the attempts are used, in the retry
    // question (10002).
    static void GetRemoteConfiguration();
    // Starts the announcement fetch: OnGetAnnouncementConfig (10007) with the parsed document, or
    // with one absent argument when there is no address or no readable answer.
    static void GetAnnouncementConfig();
    // Fetches the server manifest of assetVersion into the search path and raises OnDownloadDB
    // (10001) a second after it arrived; a failure asks to retry (10002).
    static void DownloadDB();
    // Starts the event-analytics SDK with the project of this kind of build and its super
    // properties.
    static void AnalyticsInit();
    // Starts the crash-report SDK (debug off) with its exception handler, which also reports fatal
    // signals, and sends the reports that earlier crashes left.
    static void CrashReportInit();
    // The analytics event "newPlayer_download" of a download stage.
    static void FirstDownload(DownloadStage stage);

    // The channel code of instance's platform.
    static std::int32_t GetPlantformForm();

    // Back to the state of a fresh process (for hosts and tests that start over).
    static void ResetState();

protected:
    void Awake() override;

private:
    void InitAppVersion();
};
