/*
 * Chooses between two back ends at call time from the Game flags: the account service with the
 * local login, or the distributor's SDK behind VarnSdkInterface. The build data are static strings
 * that have to be filled before Init, which passes five of them to the distributor's SDK.
 * isRealNameAuth and OpenUri do not look at the flags.
 */
#include "sdk/distribute_platform.hpp"

#include "engine/platform/application.hpp"
#include "engine/reset_registry.hpp"
#include "framework/event/event_center.hpp"
#include "launcher/definitions/download_event_definition.hpp"
#include "launcher/game.hpp"
#include "sdk/device_util.hpp"
#include "sdk/local_platform_impl.hpp"
#include "sdk/sdk_request.hpp"
#include "sdk/varn_sdk_interface.hpp"

void DistributePlatform::Init() {
    // Test mode is not consulted here, unlike in RequestPermissions and Logout.
    if (Game::isPelcar) {
        NetWork::SDK::SDKRequest::Init();
        return;
    }
    VarnSdkInterface::init(MerchantID, AppID, ServerID, AppKey, SandboxKey);
    // Raised as soon as init returns, without waiting for an answer message.
    Framework::Event::EventCenter::Dispatch(DownloadEventDefinition::OnSDKInitComplete);
}

void DistributePlatform::RequestPermissions() {
    // The distributor's SDK grants the permissions itself: its "permissionGranted" answer raises
    // 10009, or quits when they are refused. Nothing is granted before it answers.
    if (!Game::isPelcar && !Game::isTestMode()) {
        VarnSdkInterface::requestPermissions();
        return;
    }
    Framework::Event::EventCenter::Dispatch(DownloadEventDefinition::OnPermissionGranted);
}

void DistributePlatform::isRealNameAuth() { VarnSdkInterface::isRealNameAuth(); }

std::string DistributePlatform::GetDeivceId() {
    if (Game::isPelcar) return NetWork::SDK::DeviceUtil::getInstance().GetDeviceUid();
    return VarnSdkInterface::GetDeviceID();
}

void DistributePlatform::OpenUri(const std::string& uri) { Engine::Application::OpenURL(uri); }

void DistributePlatform::Logout() {
    // Cleared ahead of both branches, so it is already false when UserLogout is raised.
    Game::WhetherTryToReconnect = false;
    if (Game::isPelcar || Game::isTestMode()) {
        NetWork::SDK::LocalPlatformImpl::Logout();
        return;
    }
    Game::isManuallyLogout = true;
    VarnSdkInterface::logout();
}

void DistributePlatform::Reset() {
    MerchantID.clear();
    AppID.clear();
    AppKey.clear();
    ServerID.clear();
    ServerName.clear();
    SandboxKey.clear();
    aiHelpUrl.clear();
    // Restored rather than cleared; keep this text equal to the initialiser in the header.
    packageName = "com.varn.sdk";
}

namespace {
const Engine::ResetRegistration kReset{"DistributePlatform", [] { DistributePlatform::Reset(); }};
}  // namespace
