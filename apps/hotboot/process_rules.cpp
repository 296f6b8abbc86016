/*
 * Guards a command's standard streams from both sides: PrepareProcess fills closed descriptors and
 * ignores the file-size signal before any output, and FinishProcess flushes both the C++ stream
 * and stdout before settling the exit status.
 */
#include "apps/hotboot/process_rules.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace Hotboot {

void PrepareProcess() {
    std::signal(SIGXFSZ, SIG_IGN);
    // Ascending order matters: with 0 and 1 both closed, 0 must be filled first so that open()
    // returns 1 next.
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() takes the lowest free number, which is `fd` itself.
        const int reopened = ::open("/dev/null", O_RDONLY);
        if (reopened >= 0 && reopened != fd) ::close(reopened);
    }
}

int FinishProcess(int exitCode) {
    // Cleared so that a leftover value cannot be printed as the reason.
    errno = 0;
    std::cout.flush();
    const bool streamFailed = !std::cout;
    int code = errno;
    if (std::fflush(stdout) != 0) code = errno;
    if (!streamFailed && !std::ferror(stdout)) return exitCode;
    std::cerr << "hotboot: cannot write standard output"
              << (code != 0 ? std::string(": ") + std::strerror(code) : std::string()) << "\n";
    return exitCode != 0 ? exitCode : 1;
}

}  // namespace Hotboot
