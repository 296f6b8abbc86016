// The manifest download of the launch controller: the server manifest of the resource version,
// fetched into the search path before the update selects its files.
#include <memory>

#include "engine/debug_log.hpp"
#include "engine/platform/application.hpp"
#include "engine/trace.hpp"
#include "framework/core/invocation.hpp"
#include "framework/event/event_center.hpp"
#include "framework/log/d.hpp"
#include "framework/log/log_manager.hpp"
#include "launcher/dialog_question.hpp"
#include "launcher/definitions/download_event_definition.hpp"
#include "launcher/download_language.hpp"
#include "launcher/game.hpp"
#include "launcher/launch_failure.hpp"
#include "launcher/remote_configuration.hpp"
#include "launcher/update/http_downloader.hpp"
#include "launcher/update/manifest_check.hpp"
#include "launcher/update/release_signature.hpp"

namespace {

using Engine::Debug;
using Framework::RuntimeConfiguration;

void OnDownloadDB() {
    auto* game = Game::instance();
    if (game && game->downloader) {
        game->downloader->onGetFile = {};
        game->downloader->onError = {};
        game->downloader.reset();
    }
    Engine::Trace::End("manifest download");
    Debug::Log("EventDefinition.OnDownloadDB invoke 1.0f");
    Framework::Invocation::Invoke(Engine::Action([] {
                                      Framework::Event::EventCenter::Dispatch(DownloadEventDefinition::OnDownloadDB);
                                  }),
                                  1.0f);
}

void OnDownloadDBFailed(const std::string& error) {
    Engine::Trace::End("manifest download", {{"failed", true}});
    Framework::Log::LogManager::Log("OnDownloadDBFailed " + error);
    Debug::LogError("OnDownloadDBFailed " + error);
    if (auto* game = Game::instance(); game && game->downloader) {
        const auto& failure = game->downloader->lastFailure();
        LaunchFailure::Record("download", failure.file, failure.address, failure.reason);
    }
    AskUser({std::string(DownloadLanguage::UpdateFailed), std::string(DownloadLanguage::Retry), Engine::Action([] {
                 // The same downloader, with its callbacks as they are.
                 Engine::Trace::Begin("manifest download");
                 if (auto* game = Game::instance(); game && game->downloader) game->downloader->Start();
             }),
             Engine::Action([] { Engine::Application::Quit(); })});
}

}  // namespace

void Game::DownloadDB() {
    auto* game = instance();
    auto* config = runtimeConfiguration();
    if (!game || !config) {
        Debug::LogError("DownloadDB: no launch controller with a runtime configuration");
        return;
    }
    if (!game->downloader) {
        if (config->updateMethod != RuntimeConfiguration::UpdateMethod::Http) {
            Framework::Log::D::LogError(RuntimeConfiguration::UpdateMethodName(config->updateMethod));
            return;
        }
        HttpConfig addresses;
        if (config->debugable) {
            addresses.remoteUris = config->urls;
        } else if (const auto& remote = remoteConfiguration(); remote && remote->cdns()) {
            addresses.remoteUris = *remote->cdns();
        }
        addresses.localPath = assetConfiguration() ? assetConfiguration()->searchPath : "";
        game->downloaderConfig = std::move(addresses);
        game->downloader = std::make_unique<HttpDownloader>(game->downloaderConfig);
        // Where the manifest comes from and goes: a trace of a normal start, not an error.
        Debug::Log("HttpConfig.localPath： " + game->downloaderConfig.localPath);
        for (const auto& uri : game->downloaderConfig.remoteUris) Debug::Log("HttpConfig.remoteUri " + uri);
        game->downloader->onGetFile = &OnDownloadDB;
        game->downloader->onError = &OnDownloadDBFailed;
    }
    const std::string dbFile = config->dbFile.value_or("");
    Debug::Log("dbFile " + dbFile);
    Debug::Log("assetVersion " + assetVersion.value_or(""));
    // Asked for again while its transfer is still running (the update asks twice after unpacking):
    // a second transfer on the same queue would fall back through the addresses on its own, and
    // could give up at the last one while the first still has one to try.
    if (game->downloader->running()) return;
    // Bounded as the update reads it: a longer body fails like a failed request.
    Engine::Trace::Begin("manifest download", {{"file", dbFile}, {"version", assetVersion.value_or("")}});
    game->downloader->AddToDownloadQueue(DownloaderBase::FileInfo{dbFile, assetVersion.value_or(""), std::nullopt,
                                                                  ManifestCheck::MaxBytes, ReleaseSignature::enabled()});
    game->downloader->Start();
}
