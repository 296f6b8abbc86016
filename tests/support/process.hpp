#pragma once

#include <string>
#include <vector>

namespace TestSupport {

struct ProcessResult {
    int exitCode = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs a program to its end with no input, capturing both output streams. `args[0]` is the
// program's path.
ProcessResult RunProcess(const std::vector<std::string>& args);

// The built `hotboot` command run with `args`.
ProcessResult RunHotboot(std::vector<std::string> args);

}  // namespace TestSupport
