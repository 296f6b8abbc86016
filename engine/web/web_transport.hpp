#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/wake_source.hpp"

namespace Engine {

class Player;
class WebRequest;

// The transfer engine of one player: one libcurl multi handle for all its requests, so HTTP/1.1
// connections are kept alive and reused between requests to the same host. It is the player's
// wake source: the frame loop processes transfers in its network-poll phase and sleeps in
// curl_multi_poll between frames, so I/O, a due timer or a wake-up from another thread ends the
// sleep. It is a service of the player's context, so it goes with the player, after the world's
// objects (requests still in flight then end without their callbacks).
class WebTransport final : public WakeSource {
public:
    explicit WebTransport(Player& player);
    ~WebTransport() override;
    WebTransport(const WebTransport&) = delete;
    WebTransport& operator=(const WebTransport&) = delete;

    // The player's transport, created and installed on first use.
    static WebTransport& For(Player& player);
    static WebTransport* Find(Player& player);

    void Start(std::shared_ptr<WebRequest> request);
    // Takes a request out of the transfer engine without completing it.
    void Cancel(WebRequest& request);
    std::size_t activeCount() const { return _active.size() + _local.size(); }
    // A transfer moved outside Process (a paused one went on): the next wait must not block.
    void Advanced() { _unreadProgress = true; }

    void Process() override;
    void Wait(double timeoutSeconds) override;
    void Wakeup() override;

private:
    Player& _player;
    void* _multi;  // CURLM*
    std::unordered_map<void*, std::shared_ptr<WebRequest>> _active;  // by CURL*
    std::vector<std::shared_ptr<WebRequest>> _local;                 // file reads due next Process
    bool _unreadProgress = false;  // transfers advanced outside Process: the next wait must not block
};

}  // namespace Engine
