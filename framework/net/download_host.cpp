#include "framework/net/download_host.hpp"

#include "engine/game_object.hpp"

namespace Framework::Networking {

void DownloadHost::Start(Engine::Routine routine, Engine::Lifetime::Token token) {
    if (!_host) _host = Engine::GameObject::Create(_name)->AddComponent<Empty>();
    _host->StartCoroutine(std::move(routine), std::move(token));
}

void DownloadHost::Stop() {
    if (auto* host = _host.Get()) {
        host->StopAllCoroutines();
        Engine::Object::Destroy(host->gameObject());
    }
    _host = Engine::Handle<Empty>();
}

}  // namespace Framework::Networking
