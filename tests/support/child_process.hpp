#pragma once

#include <sys/resource.h>

#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// How a child process runs: where its standard output goes and the limits it starts under.
struct ChildOptions {
    enum class Output { Capture, DevFull, Closed };
    Output output = Output::Capture;
    std::optional<rlim_t> fileSizeLimit;  // RLIMIT_FSIZE in bytes
    int timeoutSeconds = 120;             // a safety net: the child is killed after this
};

struct ChildResult {
    int exitCode = -1;  // -1 when a signal ended the child
    int signal = 0;
    bool timedOut = false;
    std::string out;  // empty unless captured
    std::string err;
    long peakRssKiB = 0;  // the child's largest resident set, from wait4
};

// Runs `program` with `args` (without argv[0]), standard input from /dev/null.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const ChildOptions& options = {});

}  // namespace TestSupport
