#include "framework/net/web_client_downloader.hpp"

namespace Framework::Networking {

WebClientDownloader::WebClientDownloader(std::shared_ptr<IStrategy> strategy) : _strategy(std::move(strategy)) {}

WebClientDownloader::~WebClientDownloader() { Stop(); }

void WebClientDownloader::Start() {
    Stop();
    const std::uint64_t run = _run;
    _strategy->PreDownload();
    for (auto address = _strategy->MoveNext(); address && !address->empty(); address = _strategy->MoveNext()) {
        auto request = Engine::WebRequest::Get(*address);
        _fetches.push_back(request);
        request->SendWebRequest()->OnCompleted([this, run](Engine::AsyncOperation&) {
            if (run == _run) Deliver();
        });
    }
    Deliver();
}

void WebClientDownloader::Deliver() {
    // A strategy callback may Stop or Start again: the run counter tells this pass to end.
    const std::uint64_t run = _run;
    while (_nextToReport < _fetches.size() && _fetches[_nextToReport]->isDone()) {
        auto request = _fetches[_nextToReport++];
        if (request->result() == Engine::WebRequestResult::Success)
            _strategy->OnSuccess(std::vector<std::uint8_t>(request->data().begin(), request->data().end()));
        else
            _strategy->OnError(request->error());
        if (run != _run) return;
    }
    if (_nextToReport == _fetches.size()) {
        ++_run;
        _fetches.clear();
        _nextToReport = 0;
        _strategy->PostDownload();
    }
}

void WebClientDownloader::Stop() {
    ++_run;
    auto fetches = std::move(_fetches);
    _fetches.clear();
    _nextToReport = 0;
    for (auto& request : fetches) request->Abort();
}

}  // namespace Framework::Networking
