/*
 * Starts child programs with their output redirected to pipes, either running one to its end under
 * a time limit or keeping one in the background and reading its lines. Both ways share Spawn, and
 * the parent closes its copy of the write end afterwards; otherwise reading would never see the
 * end of the output. A program that cannot be started gives a pid of -1, and no signal or wait
 * follows.
 */
#include "tests/support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

extern char** environ;

namespace TestSupport {
namespace {

// argv needs at least one entry, and the first must be a path, because posix_spawn does not search
// PATH. The duplicated descriptors stay open in the child, while the close-on-exec originals
// vanish.
int Spawn(const std::vector<std::string>& argv, int outFd, int errFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// A child ended by a signal has no exit code and yields -1.
int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, double timeoutSeconds) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const int pid = Spawn(argv, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    ProcessResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // Both pipes are watched together; reading one to its end first could block forever once the
    // child fills the other.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    bool killed = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 && !killed && pid > 0) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        // At least 1 ms, since a negative timeout would make poll wait without limit. After the
        // kill, the loop goes on to collect remaining output.
        if (::poll(fds, 2, killed ? 1000 : static_cast<int>(std::max<long long>(1, left.count()))) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[4096];
            const auto n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll ignores negative descriptors, so the finished pipe drops out.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
    if (pid > 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.exitCode = killed ? -1 : ExitCodeOf(status);
    }
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    _pid = Spawn(argv, out[1], devNull);
    ::close(out[1]);
    ::close(devNull);
    _out = out[0];
}

// Blocks until the child has ended, so the program has to react to SIGTERM.
BackgroundProcess::~BackgroundProcess() {
    if (_pid > 0) {
        ::kill(_pid, SIGTERM);
        int status = 0;
        ::waitpid(_pid, &status, 0);
    }
    if (_out >= 0) ::close(_out);
}

// The time limit covers the whole call. Reading "a\nb" returns "a" and keeps "b" for the next
// call. An empty result may mean an empty line, a timeout or the end of output.
std::string BackgroundProcess::ReadLine(double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (true) {
        if (auto eol = _buffer.find('\n'); eol != std::string::npos) {
            std::string line = _buffer.substr(0, eol);
            _buffer.erase(0, eol + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return "";
        pollfd fd{_out, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return "";
        char chunk[1024];
        const auto n = ::read(_out, chunk, sizeof chunk);
        if (n <= 0) return "";
        _buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string HotbootBinary() { return std::string(HOTBOOT_BINARY_DIR) + "/apps/hotboot/hotboot"; }

}  // namespace TestSupport
