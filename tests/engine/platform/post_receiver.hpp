/*
 * Runs an HTTP server on a thread of its own, so that a test can post to url() and then read what
 * arrived from bodies(). The handler and the reader share one list, guarded by a mutex.
 */
#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace PlatformTest {

// Collects the bodies posted to `path` on loopback, answering each with `status`.
class PostReceiver {
public:
    explicit PostReceiver(const std::string& path, int status = 200) : _path(path) {
        _server.Post(path, [this, status](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(_mutex);
            _bodies.push_back(request.body);
            response.status = status;
            response.set_content("{\"code\":0}", "application/json");
        });
        // Binding here, before the thread starts, fixes the port, so url() is right once the
        // constructor returns.
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
    }
    ~PostReceiver() {
        _server.stop();
        _thread.join();
    }
    PostReceiver(const PostReceiver&) = delete;
    PostReceiver& operator=(const PostReceiver&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + _path; }
    // Hands out a copy, which stays steady while further posts arrive.
    std::vector<std::string> bodies() {
        std::lock_guard lock(_mutex);
        return _bodies;
    }

private:
    std::string _path;
    httplib::Server _server;
    int _port = 0;
    std::thread _thread;
    std::mutex _mutex;
    std::vector<std::string> _bodies;
};

}  // namespace PlatformTest
