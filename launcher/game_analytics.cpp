// The launch controller's side of the event-analytics SDK.
#include "engine/platform/analytics.hpp"
#include "launcher/game.hpp"
#include "sdk/device_util.hpp"

// Only IsProductionBuild picks the project, while the receiving server is the same for both. A
// missing version is sent as an empty #app_version.
void Game::AnalyticsInit() {
    Engine::Analytics::Start(IsProductionBuild() ? analyticsProductionAppId : analyticsTestAppId, analyticsServerUrl);
    const auto& device = NetWork::SDK::DeviceUtil::getInstance();
    Engine::Analytics::SetSuperProperties({
        {"#device_id", device.GetDeviceUid()},
        {"#os", device.GetDeviceModel()},
        {"#os_version", device.GetDeviceOperatingSystem()},
        {"#app_version", version().value_or("")},
        {"from", static_cast<long long>(GetPlantformForm())},
    });
}

// The stage is sent as its numeric enum value, so renumbering DownloadStage changes what recorded
// events mean.
void Game::FirstDownload(DownloadStage stage) {
    Engine::Analytics::Track("newPlayer_download", {{"stage", static_cast<long long>(stage)}});
}
