#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/delegate.hpp"
#include "engine/object.hpp"
#include "engine/web/web_request.hpp"

namespace Framework::Networking {

// Fetches queued addresses one at a time and hands each body to its callback. A failed address is
// kept and sent again before any other once another address is queued.
class HFR final : public Engine::Component {
public:
    using Callback = Engine::Delegate<void(const std::string& url, const std::vector<std::uint8_t>& body)>;
    struct RequestInfo {
        std::string url;
        Callback callback;
    };

    static HFR* Instance() { return _instance.Get(); }

    void StartService();
    void Add2Queue(std::string url, Callback callback);
    void Pause() { _pause = true; }
    void Resume() { _pause = false; }
    void StopService();
    // Progress (0..1) of the request in flight, -1 when there is none.
    float CurrentProgress() const;

    Engine::Delegate<void()> onError;

    std::size_t queued() const { return _requests.size(); }
    bool hasFailedRequest() const { return _current.has_value(); }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    Engine::Routine Service(std::uint64_t generation);

    static Engine::Handle<HFR> _instance;
    std::deque<RequestInfo> _requests;
    std::optional<RequestInfo> _current;  // the one that failed last
    std::shared_ptr<Engine::WebRequest> _activeRequest;
    bool _pause = false;
    bool _quit = false;
    std::uint64_t _generation = 0;  // raised by StartService: an earlier service routine ends at its next step
};

}  // namespace Framework::Networking
