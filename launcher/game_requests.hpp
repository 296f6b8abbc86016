#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Engine {
class WebRequest;
}

// The bounds of the launcher's own small requests ("versions.json", the archive's HEAD, the
// version service, the announcement, the intranet check), so that no server can hold the start or
// fill the memory: the runtime configuration's time limit, after which the request fails as a
// timeout, and a cap on a body that is read whole.
namespace GameRequests {

inline constexpr std::uint64_t kMaxDocumentBytes = 1024 * 1024;
// How much of a document a log line shows.
inline constexpr std::size_t kExcerptBytes = 512;

// The runtime configuration's requestTimeout, or its default without one.
std::int32_t Timeout();
// Sets the time limit and the body cap on a request before it is sent.
void Bound(Engine::WebRequest& request);
// `text` for a log line: whole when it is short, else its first kExcerptBytes (cut at a character
// boundary) and its length.
std::string Excerpt(std::string_view text);

}  // namespace GameRequests
