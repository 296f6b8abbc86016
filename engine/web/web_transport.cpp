#include "engine/web/web_transport.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "engine/player.hpp"
#include "engine/web/local_file_reader.hpp"
#include "engine/web/web_request.hpp"

namespace Engine {
namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("curl_global_init failed");
    });
}

CURLM* Multi(void* multi) { return static_cast<CURLM*>(multi); }

}  // namespace

WebTransport::WebTransport(Player& player) : _player(player) {
    GlobalInit();
    _multi = curl_multi_init();
    if (!_multi) throw std::runtime_error("curl_multi_init failed");
}

void WebTransport::Storing(const std::shared_ptr<WebRequest>& request) {
    std::erase_if(_storing, [](const std::weak_ptr<WebRequest>& weak) {
        auto stored = weak.lock();
        return !stored || stored->isDone();
    });
    _storing.push_back(request);
}

WebTransport::~WebTransport() {
    // The player is going: requests still in flight end as aborted without running callbacks, since
    // whatever they would call is being torn down too.
    for (auto& [easy, request] : _active) {
        curl_multi_remove_handle(Multi(_multi), static_cast<CURL*>(easy));
        request->Abandon();
    }
    _active.clear();
    for (auto& request : _local) request->Abandon();
    _local.clear();
    for (auto& weak : _storing)
        if (auto request = weak.lock(); request && !request->isDone()) request->Abandon();
    // Other threads may be waking the loop: they stop using this source before the handle goes.
    if (&_player.wakeSource() == this) _player.SetWakeSource(nullptr);
    curl_multi_cleanup(Multi(_multi));
}

WebTransport* WebTransport::Find(Player& player) { return player.context().Find<WebTransport>(); }

WebTransport& WebTransport::For(Player& player) {
    if (auto* transport = Find(player)) return *transport;
    auto& transport = player.context().Emplace<WebTransport>(player);
    player.SetWakeSource(&transport);
    return transport;
}

void WebTransport::Start(std::shared_ptr<WebRequest> request) {
    request->_transport = this;
    if (LocalFileReader::IsLocalAddress(request->url())) {
        _local.push_back(std::move(request));
        return;
    }
    auto* easy = static_cast<CURL*>(request->PrepareEasyHandle());
    if (CURLMcode code = curl_multi_add_handle(Multi(_multi), easy); code != CURLM_OK) {
        request->_transport = nullptr;
        request->ReleaseTransfer();
        request->FinishWith(WebRequestResult::ConnectionError, curl_multi_strerror(code));
        return;
    }
    _active.emplace(easy, std::move(request));
    // Send at once instead of in the next frame; what this finishes is read by the next Process,
    // so the wait before it must not block.
    int running = 0;
    curl_multi_perform(Multi(_multi), &running);
    _unreadProgress = true;
}

void WebTransport::Cancel(WebRequest& request) {
    request._transport = nullptr;
    std::erase_if(_local, [&request](const std::shared_ptr<WebRequest>& r) { return r.get() == &request; });
    void* easy = request.easyHandle();
    if (!easy) return;
    auto it = _active.find(easy);
    if (it == _active.end()) {
        // Already out of the transfer engine (finished, not yet completed).
        request.ReleaseTransfer();
        return;
    }
    auto keep = std::move(it->second);  // released after the handle is gone
    _active.erase(it);
    curl_multi_remove_handle(Multi(_multi), static_cast<CURL*>(easy));
    request.ReleaseTransfer();
}

void WebTransport::Process() {
    _unreadProgress = false;
    int running = 0;
    curl_multi_perform(Multi(_multi), &running);

    // Finished requests leave the transfer engine before any completion callback runs: a callback
    // may abort another finished request and start a new one whose handle reuses the freed address.
    std::vector<std::pair<std::shared_ptr<WebRequest>, CURLcode>> finished;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(Multi(_multi), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        const CURLcode code = message->data.result;
        auto it = _active.find(easy);
        if (it == _active.end()) continue;
        finished.emplace_back(std::move(it->second), code);
        _active.erase(it);
        curl_multi_remove_handle(Multi(_multi), easy);
    }
    // A callback may abort a request of this list: it is then no longer ours to complete.
    for (auto& [request, code] : finished)
        if (request->_transport == this) request->Finish(code);

    auto local = std::move(_local);
    _local.clear();
    for (auto& request : local)
        if (request->_transport == this) request->FinishLocal();
}

void WebTransport::Wait(double timeoutSeconds) {
    int milliseconds = INT_MAX;
    if (!_local.empty() || _unreadProgress) {
        milliseconds = 0;
    } else if (timeoutSeconds >= 0) {
        double ms = std::ceil(timeoutSeconds * 1000.0);
        milliseconds = ms >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
    }
    curl_multi_poll(Multi(_multi), nullptr, 0, milliseconds, nullptr);
}

void WebTransport::Wakeup() { curl_multi_wakeup(Multi(_multi)); }

}  // namespace Engine
