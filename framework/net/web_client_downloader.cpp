#include "framework/net/web_client_downloader.hpp"

namespace Framework::Networking {

WebClientDownloader::WebClientDownloader(std::shared_ptr<IStrategy> strategy) : _strategy(std::move(strategy)) {}

WebClientDownloader::~WebClientDownloader() { Stop(); }

void WebClientDownloader::Start() {
    Stop();
    // A strategy callback may Stop, Start again or destroy this downloader: each pass below then ends
    // without touching it.
    const std::uint64_t run = _run;
    const std::weak_ptr<int> alive = _alive;
    const std::shared_ptr<IStrategy> strategy = _strategy;
    strategy->PreDownload();
    if (alive.expired() || run != _run) return;
    for (auto address = strategy->MoveNext(); address && !address->empty(); address = strategy->MoveNext()) {
        if (alive.expired() || run != _run) return;
        auto request = Engine::WebRequest::Get(*address);
        _fetches.push_back(request);
        request->SendWebRequest()->OnCompleted(
            Engine::AsyncOperation::CompletedCallback(alive, [this, run](Engine::AsyncOperation&) {
                if (run == _run) Deliver();
            }));
    }
    if (alive.expired() || run != _run) return;
    Deliver();
}

void WebClientDownloader::Deliver() {
    const std::uint64_t run = _run;
    const std::weak_ptr<int> alive = _alive;
    const std::shared_ptr<IStrategy> strategy = _strategy;
    // If the third of three fetches ends first, nothing is reported; the first then reports
    // itself, and the second releases both itself and the third.
    while (_nextToReport < _fetches.size() && _fetches[_nextToReport]->isDone()) {
        // The index moves on before the callback, so pending() no longer counts this request and a
        // nested pass cannot report it twice.
        auto request = _fetches[_nextToReport++];
        if (request->result() == Engine::WebRequestResult::Success)
            strategy->OnSuccess(std::vector<std::uint8_t>(request->data().begin(), request->data().end()));
        else
            strategy->OnError(request->error());
        if (alive.expired() || run != _run) return;
    }
    if (_nextToReport == _fetches.size()) {
        // The run is closed before PostDownload, which may therefore call Start again.
        ++_run;
        _fetches.clear();
        _nextToReport = 0;
        strategy->PostDownload();
    }
}

void WebClientDownloader::Stop() {
    // Raised before the aborts, so a completion they trigger no longer matches its run.
    ++_run;
    auto fetches = std::move(_fetches);
    _fetches.clear();
    _nextToReport = 0;
    for (auto& request : fetches) request->Abort();
}

}  // namespace Framework::Networking
