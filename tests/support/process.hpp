#pragma once

#include <sys/resource.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// Where a child's standard output goes and the limits it starts under.
struct ProcessOptions {
    enum class Output { Capture, DevFull, Closed };
    Output output = Output::Capture;
    std::optional<rlim_t> fileSizeLimit;  // RLIMIT_FSIZE in bytes
    int timeoutSeconds = 300;             // a safety net: the child is killed after this
};

struct ProcessResult {
    int exitCode = -1;  // -1 when the process did not exit normally
    int signal = 0;     // the signal that ended it, if one did
    bool timedOut = false;
    std::string out;  // empty unless captured
    std::string err;
    // The child's largest resident set (wait4). It includes what the child shared with this
    // process at the fork, so it errs high by this process's size.
    long peakRssKiB = 0;
};

// Runs a program to its end with no input, capturing standard error and (unless the options send
// it elsewhere) standard output. `args[0]` is the program's path.
ProcessResult RunProcess(const std::vector<std::string>& args, const ProcessOptions& options = {});

// The built `hotboot` command: its path, and the command run with `args`.
std::string HotbootBinary();
ProcessResult RunHotboot(std::vector<std::string> args, const ProcessOptions& options = {});

// A program running beside the test (a server, or a client the test acts on while it runs) whose
// standard output is read by line; its standard error is dropped, or written to `errFile`. Killed
// when this goes.
class BackgroundProcess {
public:
    explicit BackgroundProcess(const std::vector<std::string>& args, const std::string& errFile = "");
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // The next line it writes to standard output; empty when it ends first or after the timeout.
    std::string ReadLine(double timeoutSeconds = 30);
    // Waits for it to end, keeping what it still writes for ReadLine; its exit code, -1 when it did
    // not exit normally (it is killed after the timeout).
    int Wait(double timeoutSeconds = 120);
    // Ends it at once with SIGKILL, as a crash or a power loss would, and waits for it.
    void Kill();
    // Its process id, to send it a signal.
    pid_t pid() const { return _pid; }

private:
    pid_t _pid = -1;
    int _out = -1;
    std::string _buffer;
};

// The base address `hotboot serve` announces on its first line, without a trailing slash; empty
// when the line does not come.
std::string ServeBase(BackgroundProcess& server);
// Starts `hotboot serve ROOT --port 0 EXTRA...` into server; the address it announces (ServeBase).
std::string StartServe(std::unique_ptr<BackgroundProcess>& server, const std::string& root,
                       const std::vector<std::string>& extra = {});

}  // namespace TestSupport
