#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Faults {

// One GET or HEAD as the server saw it; `sent` grows while the body goes out.
struct ServedRequest {
    std::string method;
    std::string path;
    std::uint64_t rangeStart = 0;  // 0 without a Range
    std::uint64_t length = 0;      // body bytes the answer announced
    std::uint64_t sent = 0;        // body bytes written to the socket so far
    bool complete = false;         // every announced byte written
};

// An HTTP/1.1 server on 127.0.0.1 for the crash matrix: files from a shared, read-only map, GET
// (with "Range: bytes=A-" or "bytes=A-B" as 206) and HEAD, kept-alive connections, and every body
// sent in pieces at `bytesPerSecond`, so that each phase of an update lasts long enough to be cut.
// Every request is recorded as it goes.
class ThrottledServer {
public:
    using Files = std::map<std::string, std::string>;
    ThrottledServer(std::shared_ptr<const Files> files, std::uint64_t bytesPerSecond);
    ~ThrottledServer();
    ThrottledServer(const ThrottledServer&) = delete;
    ThrottledServer& operator=(const ThrottledServer&) = delete;

    std::string baseUrl() const;
    // Serves `body` at `path` from now on, in place of the shared file there, if any; an answer
    // under way keeps the body it began with.
    void SetFile(const std::string& path, std::string body);
    std::vector<ServedRequest> requests() const;
    // Body bytes sent, and requests whose whole body went out, for the paths `counts` accepts.
    std::uint64_t BytesSent(const std::function<bool(const std::string&)>& counts) const;
    int CompleteCount(const std::function<bool(const std::string&)>& counts) const;

private:
    void AcceptLoop();
    void Serve(int socket);
    bool Answer(int socket, const std::string& head);

    std::shared_ptr<const Files> _files;
    std::uint64_t _bytesPerSecond;
    int _listen = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::thread _acceptor;
    mutable std::mutex _mutex;
    std::map<std::string, std::shared_ptr<const std::string>> _own;
    std::vector<ServedRequest> _requests;
    std::vector<int> _sockets;
    std::vector<std::thread> _workers;
};

}  // namespace Faults
