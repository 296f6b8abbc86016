#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/web/web_request.hpp"
#include "framework/net/i_downloader.hpp"
#include "framework/net/i_strategy.hpp"

namespace Framework::Networking {

// Starts a fetch of every address its strategy hands out at once (they run side by side on the
// player's transfer engine) and reports each body or error to the strategy in address order, like
// WebRequestDownloader, between PreDownload and PostDownload. speed stays 0.
class WebClientDownloader final : public IDownloader {
public:
    explicit WebClientDownloader(std::shared_ptr<IStrategy> strategy);
    ~WebClientDownloader() override;
    WebClientDownloader(const WebClientDownloader&) = delete;
    WebClientDownloader& operator=(const WebClientDownloader&) = delete;

    std::uint64_t speed() const override { return _speed; }
    void Start() override;
    // Abandons the fetches still running; nothing more reaches the strategy.
    void Stop() override;
    std::size_t pending() const { return _fetches.size() - _nextToReport; }

private:
    void Deliver();

    std::shared_ptr<IStrategy> _strategy;
    std::vector<std::shared_ptr<Engine::WebRequest>> _fetches;
    std::size_t _nextToReport = 0;
    std::uint64_t _run = 0;
    std::uint64_t _speed = 0;
    // Held weakly by a delivery pass, to tell after a strategy callback whether this downloader is gone.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace Framework::Networking
