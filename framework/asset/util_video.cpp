/*
 * Prepares a video player from a URL or a clip, or plays it as soon as it is prepared, without
 * blocking the caller. The entry points do nothing for a null player; otherwise the waiting is
 * left to coroutines on the Empty component of the asset loader's host object, which look at the
 * player once per frame. The coroutines hold the player by handle and fetch it again after every
 * wait, because it may be gone by the next frame.
 */
#include <string>

#include "engine/debug_log.hpp"
#include "engine/fx/video_player.hpp"
#include "engine/game_object.hpp"
#include "engine/routine.hpp"
#include "framework/asset/asset_loader.hpp"
#include "framework/core/empty.hpp"
#include "framework/core/exec.hpp"
#include "framework/core/util.hpp"

namespace Framework {
namespace {

Empty* Host() {
    Engine::GameObject* host = Asset::AssetLoader::hostObject();
    return host ? host->GetComponent<Empty>() : nullptr;
}

// The callback runs when the player is prepared and also after an error, which is only logged; it
// does not run when the player disappears first.
Engine::Routine WaitPrepared(Engine::Handle<Engine::VideoPlayer> handle, Engine::Action callback) {
    // An error raised by the player ends the wait; the player stays as it is.
    auto failed = std::make_shared<std::string>();
    bool hasError = false;
    const Engine::Delegate<void(Engine::VideoPlayer&, const std::string&)> onError(
        [failed](Engine::VideoPlayer&, const std::string& message) {
            *failed = message.empty() ? "unknown error" : message;
        });
    if (Engine::VideoPlayer* player = handle.Get()) player->errorReceived.Add(onError);
    while (true) {
        Engine::VideoPlayer* player = handle.Get();
        if (!player) co_return;
        if (player->isPrepared()) break;
        if (!failed->empty()) {
            hasError = true;
            break;
        }
        co_await Engine::NextFrame{};
    }
    if (Engine::VideoPlayer* player = handle.Get()) player->errorReceived.Remove(onError);
    if (hasError) Engine::Debug::LogError("[Util::PrepareVideo] the video cannot be prepared: " + *failed);
    Exec::Ex(callback);
}

Engine::Routine PlayOncePrepared(Engine::Handle<Engine::VideoPlayer> handle) {
    while (Engine::VideoPlayer* player = handle.Get()) {
        if (player->isPrepared()) {
            player->Play();
            co_return;
        }
        co_await Engine::NextFrame{};
    }
}

void StartPreparing(Engine::VideoPlayer* player, const Engine::Action& callback) {
    player->playOnAwake = false;
    player->Prepare();
    // Without a host the player still starts preparing, but the callback is never called.
    if (Empty* host = Host()) host->StartCoroutine(WaitPrepared(player, callback));
}

}  // namespace

void Util::PrepareVideo(Engine::VideoPlayer* player, const std::string& url, const Engine::Action& callback,
                        RuntimeConfiguration::Platform) {
    if (!player) return;
    player->source = Engine::VideoSource::Url;
    player->url = url;
    StartPreparing(player, callback);
}

void Util::PrepareVideo(Engine::VideoPlayer* player, const std::shared_ptr<Engine::VideoClip>& clip,
                        const Engine::Action& callback) {
    if (!player) return;
    player->source = Engine::VideoSource::VideoClip;
    player->clip = clip;
    StartPreparing(player, callback);
}

void Util::PlayWhilePrepared(Engine::VideoPlayer* player) {
    if (!player) return;
    if (player->isPrepared()) {
        player->Play();
        return;
    }
    // Nothing here starts the preparation, so the coroutine keeps polling until the player is
    // prepared or gone.
    if (Empty* host = Host()) host->StartCoroutine(PlayOncePrepared(player));
}

}  // namespace Framework
