#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Faults {

// A client run that the matrix cuts off: started with its standard output and error in files, so
// the watcher can read how far it came without blocking, and ended with SIGKILL as a crash or a
// power loss ends a process. Killed when this goes.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& args, const std::filesystem::path& out,
                 const std::filesystem::path& err);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False once it has ended (by itself or killed).
    bool Running();
    void Kill();
    // Its exit code once it has ended, -1 for a signal.
    int exitCode() const { return _exitCode; }

private:
    pid_t _pid = -1;
    int _exitCode = -1;
};

}  // namespace Faults
