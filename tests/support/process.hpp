#pragma once

#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

struct ProcessResult {
    int exitCode = -1;  // -1 when the process did not exit normally
    int signal = 0;     // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
    long maxResidentKiB = 0;  // peak resident memory of the process
};

struct ProcessLimits {
    // The process's file-size limit (ulimit -f), in blocks of 512 bytes.
    std::optional<unsigned long> fileSizeBlocks;
};

// Runs a program to its end with no input, capturing both output streams. `args[0]` is the
// program's path. It starts with every signal's default action (an ignored SIGXFSZ or SIGPIPE of
// this process does not carry over).
ProcessResult RunProcess(const std::vector<std::string>& args, const ProcessLimits& limits = {});

// The built `hotboot` command run with `args`.
ProcessResult RunHotboot(std::vector<std::string> args, const ProcessLimits& limits = {});

}  // namespace TestSupport
