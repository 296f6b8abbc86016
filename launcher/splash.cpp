#include "launcher/splash.hpp"

#include "engine/bundle/texture2d.hpp"
#include "engine/game_object.hpp"
#include "engine/platform/device_profile.hpp"
#include "engine/platform/physics.hpp"
#include "engine/platform/screen.hpp"
#include "engine/trace.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_layout.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/tween.hpp"
#include "framework/core/device_info.hpp"
#include "framework/core/safe.hpp"
#include "framework/event/event_center.hpp"
#include "framework/log/log_manager.hpp"
#include "framework/ui/ui_fit.hpp"
#include "launcher/definitions/download_event_definition.hpp"
#include "launcher/game.hpp"
#include "launcher/global_info.hpp"
#include "launcher/network_lines.hpp"
#include "launcher/scene_manager.hpp"
#include "launcher/singleton_manager.hpp"
#include "sdk/distribute_platform.hpp"

using Framework::Event::EventCenter;

namespace {

// The image's alpha, its mesh rebuilt with each step (Tween::Fade leaves the mesh in the colours
// it was built in, so a screenshot would show the logo at its old alpha).
Engine::TweenHandle FadeAlpha(Engine::RawImage& image, float alpha, float duration) {
    Engine::RawImage* target = &image;
    return Engine::Tween::To(
        target, [target] { return target->color.a; },
        [target](float a) {
            target->color.a = a;
            target->SetVerticesDirty();
        },
        alpha, duration);
}

}  // namespace

void Splash::Start() {
    Engine::Trace::Begin("splash");
    index = Game::isPelcar ? 1 : 0;
    GlobalInfo::IsReadyToUpdate = true;
    Observe(true);
    Game::AnalyticsInit();
    Engine::Physics::SetAutoSimulation(false);
    Engine::Physics::SetAutoSyncTransforms(false);
    // Raises 10010 from within, so the permission request (and on a platform that grants at once,
    // the whole logo sequence's start) runs before this returns.
    DistributePlatform::Init();
}

void Splash::OnDestroy() {
    Observe(false);
}

void Splash::Observe(bool add) {
    const auto initComplete = Framework::Event::Callback::Bind<&Splash::OnSDKInitComplete>(this);
    const auto granted = Framework::Event::Callback::Bind<&Splash::OnPermissionGranted>(this);
    if (add) {
        EventCenter::Observe(DownloadEventDefinition::OnSDKInitComplete, initComplete);
        EventCenter::Observe(DownloadEventDefinition::OnPermissionGranted, granted);
    } else {
        EventCenter::Ignore(DownloadEventDefinition::OnSDKInitComplete, initComplete);
        EventCenter::Ignore(DownloadEventDefinition::OnPermissionGranted, granted);
    }
}

void Splash::OnSDKInitComplete() {
    if (_permissionAsked) return;
    _permissionAsked = true;
    DistributePlatform::RequestPermissions();
}

void Splash::OnPermissionGranted() {
    if (_permissionGranted) return;
    _permissionGranted = true;
    NetworkLines::Init();
    Framework::Log::LogManager::RLogBaseInfo();
    Engine::Screen::SetSleepTimeout(Engine::SleepTimeout::NeverSleep);
    SingletonManager::Initialize();
    image = GetComponent<Engine::RawImage>();
    ShowNextLogo();
}

void Splash::ShowNextLogo() {
    const int position = index;
    auto logo = Framework::Safe::Get(&logos, index);
    ++index;
    if (!logo || !image) {
        Finish();
        return;
    }
    Engine::RawImage& shown = *image;
    shown.texture = logo;
    // The texture's own size, then fitted to the screen.
    if (auto* transform = GetComponent<Engine::RectTransform>())
        Engine::RectLayout::SetSizeWithCurrentAnchors(
            *transform, {static_cast<float>(logo->width()), static_cast<float>(logo->height())});
    else
        shown.SetNativeSize();
    if (fit) fit->Apply();
    Engine::Tween::CreateSequence(this)
        .Append(FadeAlpha(shown, 1.0f, fadeInDuration))
        .AppendCallback(Engine::Action(this, [this, position] { LogoShown.Raise(position); }))
        .AppendInterval(stayDuration)
        .Append(FadeAlpha(shown, 0.0f, fadeOutDuration))
        .AppendCallback(Engine::Action::Bind<&Splash::ShowNextLogo>(this));
}

void Splash::Finish() {
    Game::CrashReportInit();
    // The usable area: the safe area's left strip cut from both sides, read by the screen fits.
    Framework::DeviceInfo::Init();
    Engine::Trace::End("splash");
    SceneManager::OpenLauncher();
}
