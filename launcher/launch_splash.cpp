#include "launcher/launch_splash.hpp"

#include "engine/routine.hpp"
#include "engine/trace.hpp"
#include "framework/core/device_info.hpp"
#include "framework/log/log_manager.hpp"
#include "launcher/game.hpp"
#include "launcher/global_info.hpp"
#include "launcher/network_lines.hpp"
#include "launcher/scene_manager.hpp"
#include "launcher/singleton_manager.hpp"

namespace {
Engine::Routine OpenLauncherNextFrame() {
    // A frame later, so that every object of the scene has started (DontDestroy marks its object then).
    co_await Engine::NextFrame{};
    Engine::Trace::End("splash");
    SceneManager::OpenLauncher();
}
}  // namespace

void LaunchSplash::Start() {
    Engine::Trace::Begin("splash");
    GlobalInfo::IsReadyToUpdate = true;
    Game::AnalyticsInit();
    NetworkLines::Init();
    Framework::Log::LogManager::RLogBaseInfo();
    SingletonManager::Initialize();
    Game::CrashReportInit();
    // The usable area (the safe area's left strip cut from both sides), read by the screen fits.
    Framework::DeviceInfo::Init();
    StartCoroutine(OpenLauncherNextFrame());
}
