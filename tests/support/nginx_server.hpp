#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace TestSupport {

// A real nginx serving a directory on 127.0.0.1, started from a configuration written into its own
// temporary prefix directory. Works as root (workers keep root so they can read the test's files)
// and as an ordinary user.
class NginxServer {
public:
    // Picks a free loopback port; Start() binds it.
    explicit NginxServer(std::filesystem::path root);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    static bool Available();

    // Starts nginx and waits until it accepts connections; throws std::runtime_error with nginx's
    // error log when it does not come up.
    void Start();
    // Fast shutdown; waits for the master process to exit.
    void Stop();
    bool running() const { return _pid > 0; }

    int port() const { return _port; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(_port); }

private:
    std::filesystem::path _root;
    std::filesystem::path _prefix;
    int _port = 0;
    pid_t _pid = -1;
};

}  // namespace TestSupport
