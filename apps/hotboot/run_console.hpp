#pragma once

#include <fstream>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/debug_log.hpp"

namespace Hotboot {

class RunProgress;

// The engine's log during a run, in place of its own console: each message on standard error as
// "[HH:MM:SS.mmm] [level] text" (the level coloured on a terminal unless NO_COLOR is set; with
// `quiet` only warnings and errors), and every message in the log file when one is given. While a
// progress line is drawn on the same terminal it is cleared before a message and drawn again after.
class RunConsole {
public:
    struct Options {
        bool quiet = false;
        std::string logFile;  // empty: none
        bool colour = false;
        bool sharesTerminalWithProgress = false;
    };

    RunConsole(Options options, std::ostream& err, RunProgress& progress);
    // Gives the engine its console back.
    ~RunConsole();
    RunConsole(const RunConsole&) = delete;
    RunConsole& operator=(const RunConsole&) = delete;

    // False (with the reason) when the log file cannot be written.
    bool Open(std::string& problem);

    // The text of the last error or exception logged, for the cause of a failed run.
    std::string lastError();

    // Whether standard error should carry colours: a terminal, and NO_COLOR unset or empty.
    static bool WantsColour();

private:
    void OnLog(Engine::LogType type, std::string_view message);

    Options _options;
    std::ostream& _err;
    RunProgress& _progress;
    std::ofstream _file;
    std::mutex _mutex;  // a message may come from another thread
    std::string _lastError;
    bool _writing = false;
};

}  // namespace Hotboot
