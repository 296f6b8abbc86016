#include "framework/net/web_request_downloader.hpp"

#include <optional>
#include <string>

#include "framework/core/invocation.hpp"

namespace Framework::Networking {

WebRequestDownloader::WebRequestDownloader(std::shared_ptr<IStrategy> strategy) : _strategy(std::move(strategy)) {}

WebRequestDownloader::~WebRequestDownloader() {
    Stop();
    // The sampler's action captures this, so its schedule must not outlive the object.
    Invocation::Cancel(_invokeID);
}

void WebRequestDownloader::Start() {
    _host.Start(Download(), _lifetime.token());
}

void WebRequestDownloader::Stop() {
    _host.Stop();
    if (auto request = std::move(_request)) request->Abort();
}

void WebRequestDownloader::ResetCounters() {
    _reset = false;
    _lastDownloadedBytes = 0;
    _downloadedBytes = 0;
    _speed = 0;
    _currentDownloadedBytes = 0;
}

// With 1000 bytes finished, 500 arriving and a last total of 1200, the speed is 300. The new total
// is stored even when it fell, so the next second is measured from the lower value.
void WebRequestDownloader::CalcSpeed() {
    std::uint64_t current = 0;
    if (!_reset && _request && _request->hasBodyBuffer()) current = _request->text().size();
    _currentDownloadedBytes = current;
    const std::uint64_t total = _downloadedBytes + current;
    // A failed transfer takes its bytes with it, so the total can fall: that second gained nothing.
    _speed = total > _lastDownloadedBytes ? total - _lastDownloadedBytes : 0;
    _lastDownloadedBytes = total;
}

Engine::Routine WebRequestDownloader::Download() {
    // The strategy is called out: it may Stop (and Start again) or destroy this downloader, and this
    // routine then never resumes.
    const std::shared_ptr<IStrategy> strategy = _strategy;
    co_await Engine::Callout{[&strategy] { strategy->PreDownload(); }};
    ResetCounters();
    Invocation::Cancel(_invokeID);
    _invokeID = Invocation::InvokeRepeating(Engine::Action(_lifetime.token(), [this] { CalcSpeed(); }), 0.0f, 1.0f, -1, true);
    for (;;) {
        std::optional<std::string> address;
        co_await Engine::Callout{[&] { address = strategy->MoveNext(); }};
        if (!address || address->empty()) {
            _request.reset();
            ResetCounters();
            Invocation::Cancel(_invokeID);
            strategy->PostDownload();
            co_return;
        }
        _request = Engine::WebRequest::Get(*address);
        _currentDownloadedBytes = 0;
        _reset = false;
        auto request = _request;
        co_await request->SendWebRequest();
        if (request->result() == Engine::WebRequestResult::Success) {
            _reset = true;
            _downloadedBytes += request->downloadedBytes();
            _currentDownloadedBytes = 0;
            co_await Engine::Callout{[&] {
                strategy->OnSuccess(std::vector<std::uint8_t>(request->data().begin(), request->data().end()));
            }};
            co_await Engine::NextFrame{};
        } else {
            co_await Engine::Callout{[&] { strategy->OnError(request->error()); }};
        }
        _request.reset();
    }
}

}  // namespace Framework::Networking
