/*
 * Starts programs for tests with fork and exec, either to their end with the outputs collected or
 * beside the test with standard output read by line. Both ways share StartChild, which wires up
 * the child's descriptors and limits. Pipes are opened close-on-exec and the parent closes its
 * writing ends right after the fork, because a reader sees the end of the output only when no
 * writer is left. In BackgroundProcess, ReadLine and Wait feed the same `_buffer`, so lines that
 * Wait drains can still be read afterwards.
 */
#include "tests/support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace TestSupport {
namespace {

// Between fork and exec: async-signal-safe calls only.
[[noreturn]] void StartChild(char* const* argv, const ProcessOptions& options, int outPipe, int errPipe) {
    // dup2 gives the copy no close-on-exec flag, so it outlives exec while the pipe ends
    // themselves do not. Exit code 126 marks a failed set-up step, 127 a failed exec.
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, STDIN_FILENO) < 0) ::_exit(126);
    switch (options.output) {
        case ProcessOptions::Output::Capture:
            if (::dup2(outPipe, STDOUT_FILENO) < 0) ::_exit(126);
            break;
        // Writes to /dev/full fail with ENOSPC, as on a full disk. The output pipe has no writer
        // left after exec, so the parent reads its end and `out` stays empty.
        case ProcessOptions::Output::DevFull: {
            const int full = ::open("/dev/full", O_WRONLY);
            if (full < 0 || ::dup2(full, STDOUT_FILENO) < 0) ::_exit(126);
            break;
        }
        case ProcessOptions::Output::Closed:
            ::close(STDOUT_FILENO);
            break;
    }
    if (::dup2(errPipe, STDERR_FILENO) < 0) ::_exit(126);
    // The command must hold under the default actions, whatever this test process ignores.
    ::signal(SIGXFSZ, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    if (options.fileSizeLimit) {
        // Soft and hard limit are set alike, so an ordinary user's program cannot raise it again.
        // Under the default SIGXFSZ action, writing a file past it ends the child and shows up in
        // `signal`.
        const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    ::execv(argv[0], argv);
    ::_exit(127);
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& args, const ProcessOptions& options) {
    // Built before the fork, because the child may not allocate memory. The pointers lead into
    // `args`, which must stay unchanged until the exec.
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot start " + args[0]);
    if (pid == 0) StartChild(argv.data(), options, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);

    ProcessResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    // Counts the pipes not yet at their end. Both are read in one loop, since a child that fills
    // one pipe while the parent waits on the other would block.
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            // poll skips a negative descriptor, so a finished pipe can stay in the array. POLLHUP
            // without POLLIN must also lead to read, whose 0 is what closes the pipe and ends the
            // loop.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[65536];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, where getrusage would give the largest of all
    // children reaped so far. An exit with 3 gives exitCode 3 and signal 0; SIGKILL gives -1 and
    // 9.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.peakRssKiB = usage.ru_maxrss;
    return result;
}

std::string ServeBase(BackgroundProcess& server) {
    const std::string line = server.ReadLine();
    // The last " at " counts, so a path that contains one does not spoil the address: "a at b at
    // c//" gives "c".
    const auto at = line.rfind(" at ");
    if (at == std::string::npos) return "";
    std::string base = line.substr(at + 4);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::string StartServe(std::unique_ptr<BackgroundProcess>& server, const std::string& root,
                       const std::vector<std::string>& extra) {
    std::vector<std::string> args{HotbootBinary(), "serve", root, "--port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    server = std::make_unique<BackgroundProcess>(args);
    return ServeBase(*server);
}

std::string HotbootBinary() { return std::string(HOTBOOT_BINARY_DIR) + "/apps/hotboot/hotboot"; }

ProcessResult RunHotboot(std::vector<std::string> args, const ProcessOptions& options) {
    args.insert(args.begin(), HotbootBinary());
    return RunProcess(args, options);
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& args, const std::string& errFile) {
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const int err = errFile.empty() ? ::open("/dev/null", O_WRONLY | O_CLOEXEC)
                                    : ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (err < 0) throw std::runtime_error("cannot open " + (errFile.empty() ? std::string("/dev/null") : errFile));
    _pid = ::fork();
    // A failed exec does not throw here: it shows as the end of the output in ReadLine and as 127
    // from Wait.
    if (_pid == 0) StartChild(argv.data(), ProcessOptions{}, out[1], err);
    ::close(out[1]);
    ::close(err);
    _out = out[0];
    if (_pid < 0) throw std::runtime_error("cannot start " + args[0]);
}

BackgroundProcess::~BackgroundProcess() {
    // Wait and Kill set `_pid` to -1 after reaping, so no signal goes to a number the system may
    // have given to another process. The wait here has no time limit: the program must end on
    // SIGTERM.
    if (_pid > 0) {
        ::kill(_pid, SIGTERM);
        int status = 0;
        while (::waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (_out >= 0) ::close(_out);
}

int BackgroundProcess::Wait(double timeoutSeconds) {
    if (_pid <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // Read to the end, so that a child blocked on a full pipe can finish.
    while (_out >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            ::kill(_pid, SIGKILL);
            break;
        }
        pollfd fd{_out, POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        // When poll runs out of time, the next pass finds none left and kills the child.
        if (ready <= 0) continue;
        char chunk[4096];
        const auto got = ::read(_out, chunk, sizeof chunk);
        if (got > 0) {
            _buffer.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            ::close(_out);
            _out = -1;
        }
    }
    int status = 0;
    while (::waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
    }
    _pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `_out` and `_buffer` are left alone, so ReadLine can still return lines written before the
// death.
void BackgroundProcess::Kill() {
    if (_pid <= 0) return;
    ::kill(_pid, SIGKILL);
    int status = 0;
    while (::waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
    }
    _pid = -1;
}

std::string BackgroundProcess::ReadLine(double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (true) {
        // One read may bring several lines or part of one. From "a", a newline and "b" this
        // returns "a" and keeps "b" until its newline arrives; if the output ends first, the
        // result is empty and "b" stays in the buffer.
        if (auto eol = _buffer.find('\n'); eol != std::string::npos) {
            std::string line = _buffer.substr(0, eol);
            _buffer.erase(0, eol + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return "";
        if (_out < 0) return "";
        pollfd fd{_out, POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return "";
        char chunk[1024];
        const auto got = ::read(_out, chunk, sizeof chunk);
        if (got <= 0) return "";
        _buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace TestSupport
