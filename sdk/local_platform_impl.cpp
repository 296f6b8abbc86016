/*
 * Stands in for a distributor's SDK by raising the platform events itself. Login either reports
 * the stored user id at once or hands over to the account dialog, depending on a flag in the
 * settings store.
 */
#include "sdk/local_platform_impl.hpp"

#include "engine/platform/application.hpp"
#include "engine/platform/player_prefs.hpp"
#include "framework/event/event_center.hpp"
#include "framework/log/d.hpp"
#include "framework/ui/ui_manager.hpp"
#include "launcher/definitions/download_event_definition.hpp"

namespace NetWork::SDK {

using Framework::Event::EventCenter;

void LocalPlatformImpl::Init() { EventCenter::Dispatch(DownloadEventDefinition::OnSDKInitComplete); }

void LocalPlatformImpl::Login() {
    // Only the exact value 1 counts as logged in; a stored 2 would open the dialog.
    if (Engine::PlayerPrefs::GetInt(LoginFlagKey) == 1) {
        // Both arguments are wrapped as std::string, so a handler has to cast them to that type.
        EventCenter::Dispatch(DownloadEventDefinition::OnDistributePlatformLogin,
                              Framework::Event::ObjectArray{std::any(Engine::PlayerPrefs::GetString(LoginUidKey)),
                                                            std::any(std::string())});
        return;
    }
    Framework::UI::UIManager::OpenDialog("login", "InputAccount", Framework::UI::UIManager::currentUI());
}

void LocalPlatformImpl::Logout() { EventCenter::Dispatch(DownloadEventDefinition::UserLogout); }

void LocalPlatformImpl::OpenUri(const std::string& uri) { Engine::Application::OpenURL(uri); }

void LocalPlatformImpl::ShowAgreementWithLicence() { Framework::Log::D::LogError("真机查看"); }

void LocalPlatformImpl::ShowAgreementWithPrivacy() { Framework::Log::D::LogError("真机查看"); }

}  // namespace NetWork::SDK
