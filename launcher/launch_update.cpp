/*
 * Carries the launcher scene from its start to the next scene change. Start subscribes before it
 * begins the fetch, so the event cannot be missed; the handler merely raises _configured, and
 * Update consumes the flag and picks the scene. OnDestroy takes the subscription back, so that no
 * callback to a destroyed component remains.
 */
#include "launcher/launch_update.hpp"

#include "framework/asset/asset_loader.hpp"
#include "framework/event/event_center.hpp"
#include "launcher/download_event_definition.hpp"
#include "launcher/game.hpp"
#include "launcher/scene_manager.hpp"

namespace {
using Framework::Event::EventCenter;
}

void LaunchUpdate::Start() {
    EventCenter::Observe(DownloadEventDefinition::OnGetRemoteConfiguration,
                         Framework::Event::Callback::Bind<&LaunchUpdate::OnGetRemoteConfiguration>(this));
    // The loader may still be working from an earlier visit to this scene, so it is initialized
    // only when idle, while LoadInfo runs on each visit.
    if (!Framework::Asset::AssetLoader::isWorking()) Framework::Asset::AssetLoader::Initialize();
    Framework::Asset::AssetLoader::LoadInfo();
    Game::GetRemoteConfiguration();
}

void LaunchUpdate::OnGetRemoteConfiguration() { _configured = true; }

// The scene changes on the frame after the event, outside the fetch that raised it.
void LaunchUpdate::Update() {
    if (!_configured) return;
    // Cleared before the scene is opened, so one event leads to one scene change although Update
    // runs every frame.
    _configured = false;
    if (Game::HotfixDllInit)
        SceneManager::OpenFromLauncher(static_cast<std::int32_t>(SceneManager::Scene::Ready), {});
    else
        SceneManager::OpenHyBridLaunch();
}

void LaunchUpdate::OnDestroy() {
    EventCenter::Ignore(DownloadEventDefinition::OnGetRemoteConfiguration,
                        Framework::Event::Callback::Bind<&LaunchUpdate::OnGetRemoteConfiguration>(this));
}
