#pragma once

#include <string>
#include <vector>

namespace TestSupport {

struct ProcessResult {
    int exitCode = -1;  // -1 when the process did not exit normally (or was killed at its time)
    std::string out;
    std::string err;
};

// Runs a program to its end with no input, capturing both output streams. `args[0]` is the
// program's path. A program still running after `timeoutSeconds` is killed (a safety net, not a
// measurement).
ProcessResult RunProcess(const std::vector<std::string>& args, double timeoutSeconds = 240);

// The built `hotboot` command: its path, and the command run with `args`.
std::string HotbootBinary();
ProcessResult RunHotboot(std::vector<std::string> args);

// A program running beside the test (a server) with its standard output readable by line; killed
// when this goes.
class BackgroundProcess {
public:
    explicit BackgroundProcess(const std::vector<std::string>& args);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // The next line it writes to standard output; empty when it ends first or after the timeout.
    std::string ReadLine(double timeoutSeconds = 30);

private:
    int _pid = -1;
    int _out = -1;
    std::string _buffer;
};

}  // namespace TestSupport
