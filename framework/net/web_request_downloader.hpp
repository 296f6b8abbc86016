#pragma once

#include <cstdint>
#include <memory>

#include "engine/lifetime.hpp"
#include "engine/routine.hpp"
#include "engine/web/web_request.hpp"
#include "framework/net/download_host.hpp"
#include "framework/net/i_downloader.hpp"
#include "framework/net/i_strategy.hpp"

namespace Framework::Networking {

// Fetches the addresses its strategy hands out, one at a time, and reports each body or error back
// to it. speed is the number of bytes gained over the last second.
class WebRequestDownloader final : public IDownloader {
public:
    explicit WebRequestDownloader(std::shared_ptr<IStrategy> strategy);
    ~WebRequestDownloader() override;
    WebRequestDownloader(const WebRequestDownloader&) = delete;
    WebRequestDownloader& operator=(const WebRequestDownloader&) = delete;

    std::uint64_t speed() const override { return _speed; }
    std::uint64_t currentDownloadedBytes() const { return _currentDownloadedBytes; }
    std::uint64_t downloadedBytes() const { return _downloadedBytes; }
    // Starts a run on the host component (created on a new scene object when there is none).
    void Start() override;
    // Stops every routine on the host and destroys its object.
    void Stop() override;
    // The speed sampler, once a second of unscaled time while a run goes on.
    void CalcSpeed();

private:
    Engine::Routine Download();
    void ResetCounters();

    std::uint64_t _currentDownloadedBytes = 0;
    std::uint64_t _downloadedBytes = 0;
    std::uint64_t _speed = 0;
    DownloadHost _host{"WebRequestDownloader"};
    std::shared_ptr<IStrategy> _strategy;
    std::shared_ptr<Engine::WebRequest> _request;
    std::uint32_t _invokeID = 0;
    std::uint64_t _lastDownloadedBytes = 0;
    bool _reset = false;
    // The download routine runs on the hidden host for as long as this downloader lives.
    Engine::Lifetime _lifetime;
};

}  // namespace Framework::Networking
