#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <sys/types.h>

namespace TestSupport {

// A loopback port that was free a moment ago, for a server that must be told its port in advance.
int FreeLoopbackPort();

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

    // Directives added to the server block from the next Start on (e.g. a rate-limited location).
    void SetServerDirectives(std::string directives) { _serverDirectives = std::move(directives); }
    // From the next Start on: an edge cache in front of `origin` ("http://HOST:PORT") instead of
    // the directory, keeping what the origin's Cache-Control allows (and answers without one for
    // ten minutes, as CDNs do) and revalidating with conditional requests.
    void SetCachingProxy(std::string origin) { _origin = std::move(origin); }
    // Writes the configuration, starts nginx and waits until it accepts connections; throws
    // std::runtime_error with nginx's error log when it does not come up.
    void Start();
    // Fast shutdown; waits for the master process to exit.
    void Stop();
    bool running() const { return _pid > 0; }

    int port() const { return _port; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(_port); }

private:
    void WriteConfiguration() const;

    std::filesystem::path _root;
    std::string _serverDirectives;
    std::string _origin;
    std::filesystem::path _prefix;
    int _port = 0;
    pid_t _pid = -1;
};

}  // namespace TestSupport
