#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace Hotboot {

// A static file server for the publishing side and for tests: GET and HEAD of the files under a
// root directory, byte ranges (206; 416 for a range past the end), Content-Length, keep-alive. It
// never serves anything outside the root: ".." segments, absolute paths and symbolic links that
// lead out are refused as not found.
class StaticFileServer {
public:
    // Binds at once (port 0: the system picks one); throws std::runtime_error when it cannot.
    StaticFileServer(std::filesystem::path root, const std::string& bindAddress = "127.0.0.1", int port = 0);
    ~StaticFileServer();
    StaticFileServer(const StaticFileServer&) = delete;
    StaticFileServer& operator=(const StaticFileServer&) = delete;

    int port() const { return _port; }
    const std::string& bindAddress() const { return _bindAddress; }
    // "http://ADDRESS:PORT/"
    std::string url() const;
    const std::filesystem::path& root() const { return _root; }

    // Serves on a background thread until Stop.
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
    int _port = 0;
    std::thread _thread;
    std::atomic<long> _requests{0};
};

}  // namespace Hotboot
