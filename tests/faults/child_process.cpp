/*
 * Runs a program by fork and execv with its output sent to files, then polls or kills it. `_pid`
 * holds the child's id until waitpid reaps it, then -1, which turns later calls of Running and
 * Kill into no-ops.
 */
#include "tests/faults/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace Faults {

ChildProcess::ChildProcess(const std::vector<std::string>& args, const std::filesystem::path& out,
                           const std::filesystem::path& err) {
    // Built before the fork, since the child of a threaded process must not allocate before execv.
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (outFd < 0 || errFd < 0) throw std::runtime_error("cannot open the run's output files");
    _pid = ::fork();
    if (_pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(outFd);
    ::close(errFd);
    if (_pid < 0) throw std::runtime_error("cannot start the run");
}

ChildProcess::~ChildProcess() {
    Kill();
}

bool ChildProcess::Running() {
    if (_pid < 0) return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs.
    if (::waitpid(_pid, &status, WNOHANG) != _pid) return true;
    _exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    _pid = -1;
    return false;
}

void ChildProcess::Kill() {
    if (_pid < 0) return;
    ::kill(_pid, SIGKILL);
    int status = 0;
    ::waitpid(_pid, &status, 0);
    // A child that had exited with 3 before the signal still yields 3 here.
    _exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    _pid = -1;
}

}  // namespace Faults
