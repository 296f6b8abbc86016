/*
 * Runs queued web downloads one at a time in a coroutine. Service takes the front request, waits
 * for it and gives the bytes to its callback; a failed request is parked in _current and tried
 * again before the queue moves on. StartService and StopService steer the loop through _quit and
 * _generation, which it checks once per pass.
 */
#include "framework/net/hfr.hpp"

#include "engine/debug_log.hpp"

namespace Framework::Networking {

Engine::Handle<HFR> HFR::_instance;

void HFR::Awake() {
    if (auto* existing = _instance.Get(); existing && existing != this)
        Engine::Debug::LogAssertion("HFR instance already exists; the new one replaces it");
    _instance = this;
}

void HFR::OnDestroy() {
    // A replaced instance that is destroyed later must not clear the handle to its successor.
    if (_instance.Get() == this) _instance = Engine::Handle<HFR>();
}

void HFR::StartService() {
    // Cleared before the coroutine starts, because its loop tests the flag first.
    _quit = false;
    StartCoroutine(Service(++_generation));
}

void HFR::Add2Queue(std::string url, Callback callback) { _requests.push_back({std::move(url), std::move(callback)}); }

void HFR::StopService() {
    _pause = false;
    _quit = true;
    _requests.clear();
}

// -1 means that no request is in flight.
float HFR::CurrentProgress() const { return _activeRequest ? _activeRequest->downloadProgress() : -1.0f; }

Engine::Routine HFR::Service(std::uint64_t generation) {
    // A StopService followed by StartService before this routine's next step must not leave two
    // services fetching side by side.
    while (!_quit && generation == _generation) {
        if (!_pause && !_requests.empty()) {
            RequestInfo info;
            if (_current) {
                info = std::move(*_current);
                _current.reset();
            } else {
                info = std::move(_requests.front());
                _requests.pop_front();
            }
            auto request = Engine::WebRequest::Get(info.url);
            _activeRequest = request;
            co_await request->SendWebRequest();
            // A newer service may have stored its own request during the wait, and that one must
            // be kept.
            if (_activeRequest == request) _activeRequest.reset();
            if (request->result() == Engine::WebRequestResult::Success) {
                if (info.callback && !info.callback.IsDead())
                    info.callback(info.url, std::vector<std::uint8_t>(request->data().begin(), request->data().end()));
            } else {
                _current = std::move(info);
                // Called from a copy: the handler may replace itself while it runs.
                if (const auto handler = onError; handler && !handler.IsDead()) handler();
            }
        } else {
            // Idle or paused: without giving up the frame here, the loop would spin and block.
            co_await Engine::NextFrame{};
        }
    }
}

}  // namespace Framework::Networking
