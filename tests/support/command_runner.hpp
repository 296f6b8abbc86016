#pragma once

#include <sys/resource.h>

#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

struct CommandResult {
    int exitCode = -1;  // -1 when a signal ended it
    int signal = 0;     // the signal that ended it, 0 when it exited
    bool timedOut = false;
    std::string out, err;
    long maxResidentKiB = 0;  // peak resident memory of the process
};

struct CommandLimits {
    std::optional<rlim_t> fileSize;  // RLIMIT_FSIZE of the process, in bytes
    double timeoutSeconds = 120;     // a safety net: the process is killed after it
};

// Runs `arguments` (the first is the program's path) as a child process with its own standard
// output and error captured, and waits for it.
CommandResult RunCommand(const std::vector<std::string>& arguments, const CommandLimits& limits = {});

}  // namespace TestSupport
