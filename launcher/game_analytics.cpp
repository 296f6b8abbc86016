// The launch controller's side of the event-analytics and crash-report SDKs.
#include "sdk/stand_ins/analytics.hpp"
#include "sdk/stand_ins/crash_report.hpp"
#include "launcher/build_file.hpp"
#include "launcher/game.hpp"
#include "sdk/device_util.hpp"

void Game::UseReportingBuildData(const BuildFile& build) {
    if (build.analytics) {
        analyticsProductionAppId = build.analytics->productionAppId;
        analyticsTestAppId = build.analytics->testAppId;
        analyticsServerUrl = build.analytics->server;
    }
    if (build.crashReport) {
        crashReportAppId = build.crashReport->appId;
        crashReportChannelId = build.crashReport->channelId;
        crashReportServerUrl = build.crashReport->server.value_or("");
    }
}

void Game::AnalyticsInit() {
    Sdk::Analytics::Start(IsProductionBuild() ? analyticsProductionAppId : analyticsTestAppId, analyticsServerUrl);
    const auto& device = NetWork::SDK::DeviceUtil::getInstance();
    Sdk::Analytics::SetSuperProperties({
        {"#device_id", device.GetDeviceUid()},
        {"#os", device.GetDeviceModel()},
        {"#os_version", device.GetDeviceOperatingSystem()},
        {"#app_version", version().value_or("")},
        {"from", static_cast<long long>(GetPlantformForm())},
    });
}

void Game::CrashReportInit() {
    Sdk::CrashReport::Init(crashReportAppId, false, crashReportChannelId);
    Sdk::CrashReport::EnableExceptionHandler();
    Sdk::CrashReport::WatchResourceVersion([] { return assetVersion; });
    Sdk::CrashReport::SendPendingReports(crashReportServerUrl);
}

void Game::FirstDownload(DownloadStage stage) {
    Sdk::Analytics::Track("newPlayer_download", {{"stage", static_cast<long long>(stage)}});
}
