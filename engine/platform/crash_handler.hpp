#pragma once

#include <string>
#include <string_view>

namespace Engine {

// Catches the fatal signals of the process (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) and writes a
// report file before the process dies with the signal's default action. The handler runs on its
// own stack and uses only async-signal-safe calls: every path and text it writes is prepared
// beforehand in fixed buffers. A report is written under a temporary name and renamed when
// complete, so a reader never sees half a report.
//
// A report is lines of text:
//   hotboot crash report 1
//   signal: 11 SIGSEGV
//   address: 0x0                      (none for a signal a process sent, as abort does)
//   time: <seconds since the epoch>
//   application version: 1.0.0
//   resource version: 2
//   frame: 0x<address> <module path> +0x<offset in the module's file>   (one per return address)
//   log: <one of the last run-log lines>                                (oldest first)
//   end
class CrashHandler {
public:
    static constexpr std::string_view kReportPrefix = "crash-";
    static constexpr std::string_view kReportSuffix = ".report";
    static constexpr std::string_view kHeader = "hotboot crash report 1";
    static constexpr int kLogLines = 16;
    static constexpr int kMaxFrames = 64;

    // Installs the handler; reports go into `directory`, which must exist. False (with the reason)
    // when the handler cannot be set up. Installing again only changes the directory.
    static bool Install(const std::string& directory, std::string* problem = nullptr);
    static bool installed();
    // Restores the handlers that were there before (for tests and hosts that start over).
    static void Uninstall();

    // The versions a report names (each cut to a fixed length).
    static void SetVersions(std::string_view application, std::string_view resource);
    // Keeps `line` among the last kLogLines log lines a report carries (each cut to a fixed length).
    static void RememberLogLine(std::string_view line);
    // Forgets the remembered lines.
    static void ForgetLogLines();

    // The name of the report file this process would write (without its directory).
    static std::string reportFileName();
};

}  // namespace Engine
