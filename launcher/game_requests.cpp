#include "launcher/game_requests.hpp"

#include "engine/web/web_request.hpp"
#include "framework/core/runtime_configuration.hpp"
#include "launcher/game.hpp"

namespace GameRequests {

std::int32_t Timeout() {
    const auto* config = Game::runtimeConfiguration();
    return config ? config->requestTimeout : Framework::RuntimeConfiguration::kDefaultRequestTimeout;
}

void Bound(Engine::WebRequest& request) {
    request.timeout = Timeout();
    request.maxBodyBytes = kMaxDocumentBytes;
}

std::string Excerpt(std::string_view text) {
    if (text.size() <= kExcerptBytes) return std::string(text);
    std::size_t end = kExcerptBytes;
    // Not inside a UTF-8 sequence: continuation bytes are 10xxxxxx.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace GameRequests
