#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "apps/hotboot/http_request_head.hpp"

namespace Hotboot {

// What one client may cost the server.
struct ServeLimits {
    RequestHeadLimits head;
    // Parts of one ranged answer after overlapping and nearly adjacent ranges are merged;
    // beyond it the whole file is sent.
    std::size_t maxRangeParts = 64;
    // Open connections; when full, the longest-idle one makes room, else new ones wait.
    std::size_t maxConnections = 1000;
    // A connection that sends no byte of its next request for this long is closed.
    std::chrono::milliseconds idleTimeout{5000};
    // A request head must be complete within this time of the wait for it beginning (408).
    std::chrono::milliseconds headTimeout{10000};
    // An answer the client reads nothing of for this long is dropped.
    std::chrono::milliseconds sendStallTimeout{30000};
    // After an answer that closes the connection, what the client still sends is read and
    // dropped for at most this long, so that the answer reaches it.
    std::chrono::milliseconds lingerTimeout{2000};
};

struct StaticFileServerOptions {
    ServeLimits limits;
    std::function<std::chrono::steady_clock::time_point()> now;  // the steady clock when empty
    // Called on the server's thread with one line per answered request in the combined log
    // format (AccessLogLine), without its line end.
    std::function<void(const std::string&)> accessLog;
    // Called on the server's thread with the decoded path of each GET or HEAD before it is
    // answered (tests hold an answer here to order events around it).
    std::function<void(const std::string&)> beforeAnswer;
};

// One request in the combined log format:
// HOST - - [10/Oct/2000:13:55:36 +0000] "GET /a.bin HTTP/1.1" 200 2326 "REFERER" "USER-AGENT".
// The request line and the fields are escaped (\", \\, \xHH); absent ones are "-", as is a body of
// no bytes.
std::string AccessLogLine(const std::string& host, std::chrono::system_clock::time_point when,
                          const std::string& requestLine, int status, std::uint64_t bodyBytes,
                          const std::string& referer, const std::string& userAgent);

// A static file server for the publishing side and for tests: GET and HEAD of the files under a
// root directory, byte ranges (206; 416 for ranges past the end), Content-Length, keep-alive and
// pipelining, cache rules for a release tree (static_file_cache.hpp) with ETag and Last-Modified,
// and 304 for conditional requests. It never serves anything outside the root: ".." segments, absolute paths and
// symbolic links that lead out are refused as not found.
//
// One thread serves every connection from an event loop, so a slow or idle client holds nothing
// but its own socket; what one request may cost is bounded by `ServeLimits`.
class StaticFileServer {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Options = StaticFileServerOptions;

    // Binds and listens at once (port 0: the system picks one); throws std::runtime_error when
    // it cannot.
    StaticFileServer(std::filesystem::path root, const std::string& bindAddress = "127.0.0.1", int port = 0,
                     Options options = {});
    ~StaticFileServer();
    StaticFileServer(const StaticFileServer&) = delete;
    StaticFileServer& operator=(const StaticFileServer&) = delete;

    int port() const { return _port; }
    const std::string& bindAddress() const { return _bindAddress; }
    // "http://ADDRESS:PORT/" with the numeric address bound; a wildcard address (0.0.0.0, ::)
    // is shown as the loopback address of its family, which a client can connect to.
    std::string url() const;
    const std::filesystem::path& root() const { return _root; }

    // Serves on a background thread until Stop, which closes every connection at once.
    void Start();
    void Stop();
    long requestCount() const { return _requests.load(); }

    // The file a request path names, or nothing when it is outside the root, missing or not a
    // regular file. `requestPath` is the decoded path of the request ("/a/b.bin").
    static std::optional<std::filesystem::path> Resolve(const std::filesystem::path& canonicalRoot,
                                                        const std::string& requestPath);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    std::filesystem::path _root;
    std::string _bindAddress;
    std::string _urlHost;
    int _port = 0;
    std::thread _thread;
    std::atomic<long> _requests{0};
};

}  // namespace Hotboot
