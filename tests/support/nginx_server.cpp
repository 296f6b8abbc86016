/*
 * Runs a private nginx for a test out of a temporary directory that holds its configuration, logs
 * and pid file. The constructor makes that directory and chooses the port; Start writes the
 * configuration from the current settings, forks and execs nginx, then polls the port until a
 * connection succeeds. `_pid` carries the state between calls: above zero there is a child still
 * to be reaped, -1 means none. While nginx runs Start returns at once, so a changed setting needs
 * Stop and then Start.
 */
#include "tests/support/nginx_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace TestSupport {

int FreeLoopbackPort() {
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0 here, which lets the kernel choose a free one at bind; getsockname then
    // reads the choice back into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free loopback port");
    ::close(socket);
    return ntohs(address.sin_port);
}

namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";

bool Accepts(int port) {
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    bool ok = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return ok;
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

bool NginxServer::Available() { return ::access(kNginx, X_OK) == 0; }

// The root is made absolute because nginx would resolve a relative one against its prefix
// directory, not the test's working directory. The port is chosen once, so baseUrl() stays the
// same across Stop and Start.
NginxServer::NginxServer(std::filesystem::path root) : _root(std::filesystem::absolute(std::move(root))) {
    std::string pattern = (std::filesystem::temp_directory_path() / "hotboot-nginx-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    _prefix = pattern;
    _port = FreeLoopbackPort();
    std::filesystem::create_directories(_prefix / "logs");
}

void NginxServer::WriteConfiguration() const {
    std::ofstream conf(_prefix / "nginx.conf", std::ios::trunc);
    const std::string p = _prefix.string();
    if (::geteuid() == 0) conf << "user root;\n";
    // `daemon off` keeps nginx in the forked process, so `_pid` is the master that Stop signals
    // and reaps. The temporary paths point into the prefix because the built-in ones may not be
    // writable for an ordinary user.
    conf << "worker_processes 1;\n"
         << "daemon off;\n"
         << "pid " << p << "/nginx.pid;\n"
         << "error_log " << p << "/logs/error.log warn;\n"
         << "events { worker_connections 256; }\n"
         << "http {\n"
         << "  access_log off;\n"
         << "  default_type application/octet-stream;\n"
         << "  keepalive_requests 100000;\n"
         << "  client_body_temp_path " << p << "/body;\n"
         << "  proxy_temp_path " << p << "/proxy;\n"
         << "  fastcgi_temp_path " << p << "/fastcgi;\n"
         << "  uwsgi_temp_path " << p << "/uwsgi;\n"
         << "  scgi_temp_path " << p << "/scgi;\n";
    if (!_origin.empty()) conf << "  proxy_cache_path " << p << "/cache levels=1:2 keys_zone=edge:1m;\n";
    conf << "  server {\n"
         << "    listen 127.0.0.1:" << _port << ";\n"
         << "    root " << _root.string() << ";\n";
    if (_origin.empty()) {
        conf << "    location / { }\n";
    } else {
        conf << "    location / {\n"
             << "      proxy_pass " << _origin << ";\n"
             << "      proxy_http_version 1.1;\n"
             << "      proxy_set_header Connection \"\";\n"
             << "      proxy_cache edge;\n"
             << "      proxy_cache_valid 200 10m;\n"
             << "      proxy_cache_revalidate on;\n"
             << "    }\n";
    }
    // These follow `location /` in the same server block: a longer prefix given here wins over it,
    // while a second `location /` would make nginx refuse the configuration and Start throw.
    conf
         << "    " << _serverDirectives << "\n"
         << "  }\n"
         << "}\n";
}

NginxServer::~NginxServer() {
    // nginx must be gone before its directory is removed, or it could still write there.
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(_prefix, ignored);
}

void NginxServer::Start() {
    if (_pid > 0) return;
    WriteConfiguration();
    const std::string prefix = _prefix.string() + "/", conf = (_prefix / "nginx.conf").string(),
                      errorLog = (_prefix / "logs/error.log").string();
    std::vector<std::string> args = {kNginx, "-p", prefix, "-e", errorLog, "-c", conf};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Taken before the fork: if the test dies before prctl takes effect, no signal will come, and
    // the child notices by its changed parent and exits.
    const pid_t parent = ::getpid();
    _pid = ::fork();
    if (_pid < 0) {
        _pid = -1;
        throw std::runtime_error("cannot start nginx");
    }
    if (_pid == 0) {
        // A test process that dies without its destructors takes nginx with it, and nginx holds
        // no pipe of the test runner that would keep it waiting for output.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // fast shutdown: the master also ends its workers
        if (::getppid() != parent) ::_exit(127);
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
        }
        ::execv(kNginx, argv.data());
        ::_exit(127);
    }
    // Start-up wait: nginx binds within milliseconds; give up after five seconds.
    for (int i = 0; i < 500; ++i) {
        if (Accepts(_port)) return;
        int status = 0;
        // nginx has already exited, for instance over a bad directive or a taken port. This call
        // reaped it, so `_pid` is cleared and Stop below has nothing to signal.
        if (::waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Stop();
    throw std::runtime_error("nginx did not start: " + ReadAll(_prefix / "logs/error.log"));
}

void NginxServer::Stop() {
    if (_pid <= 0) return;
    ::kill(_pid, SIGTERM);
    int status = 0;
    ::waitpid(_pid, &status, 0);
    _pid = -1;
}

}  // namespace TestSupport
