/*
 * Posts a key made of the game prefix and version to the intranet check address and sets test mode
 * by the answer. Check only finds a host and starts the coroutine, so it returns without a result;
 * each early return in the coroutine leaves test mode unchanged.
 */
#include "launcher/intranet_switch.hpp"

#include "engine/debug_log.hpp"
#include "engine/routine.hpp"
#include "engine/web/web_request.hpp"
#include "framework/log/d.hpp"
#include "framework/log/rd.hpp"
#include "launcher/dont_destroy_object_instance.hpp"
#include "launcher/game.hpp"
#include "launcher/game_requests.hpp"
#include "launcher/network_lines.hpp"

namespace {

using Framework::Log::D;
using Framework::Log::RD;

Engine::Routine IntranetCheck() {
    // Without a known version the key is the prefix alone.
    const std::string key = std::string(Game::Prefix) + Game::version().value_or("");
    RD::LogFormat("intranet check {0}", key);
    Engine::WWWForm form;
    form.AddField("k", key);
    auto request = Engine::WebRequest::Post(NetworkLines::intranetCheckUrl, form);
    GameRequests::Bound(*request);
    co_await request->SendWebRequest();
    RD::LogFormat("intranet error {0}", request->error());
    if (request->result() != Engine::WebRequestResult::Success) {
        D::LogError(request->error());
        co_return;
    }
    RD::LogFormat("intranet result {0}", GameRequests::Excerpt(request->text()));
    // Only a test build on a 2xx answer may switch: a production client never leaves its servers.
    const long code = request->responseCode();
    // The status is tested apart from the request result: 204 passes, 304 does not.
    if (Game::IsProductionBuild() || code < 200 || code > 299) {
        D::LogError("intranet check answer " + std::to_string(code) + " leaves test mode as it is");
        co_return;
    }
    // A body with text turns test mode on; an empty one turns it off.
    Game::SetIsTestMode(!request->text().empty());
}

}  // namespace

void IntranetSwitch::Check() {
    auto* host = DontDestroyObjectInstance::instance();
    if (!host) {
        Engine::Debug::LogError("IntranetSwitch.Check: no DontDestroyObjectInstance to run on");
        return;
    }
    host->StartCoroutine(IntranetCheck());
}
