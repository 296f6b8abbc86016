#pragma once

#include <string>
#include <vector>

namespace TestSupport {

// What a finished process left.
struct ProcessResult {
    int exitCode = -1;  // -1: killed (the time ran out) or did not start
    std::string out;
    std::string err;
};

// Runs a program to its end with both outputs captured and no input; kills it after
// `timeoutSeconds` (a safety net, not a measurement).
ProcessResult RunProcess(const std::vector<std::string>& argv, double timeoutSeconds = 120);

// A program running beside the test (a server); killed when this goes.
class BackgroundProcess {
public:
    explicit BackgroundProcess(const std::vector<std::string>& argv);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // The first line it writes to standard output (empty when it ends first or after the timeout).
    std::string ReadLine(double timeoutSeconds = 30);

private:
    int _pid = -1;
    int _out = -1;
    std::string _buffer;
};

// The built hotboot binary.
std::string HotbootBinary();

}  // namespace TestSupport
