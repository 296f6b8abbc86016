#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Sdk {

// Stand-in for the crash-report SDK. Once initialised and its exception handler enabled, every
// exception that reaches the platform log is recorded as a report with its stack trace, and a fatal
// signal of the process leaves a report file in the persistent-data directory (CrashHandler) that
// a later start sends to the team's server.
class CrashReport {
public:
    struct Report {
        std::string message;
        std::string stackTrace;
    };
    // Report files kept while the server does not take them; the oldest go first.
    static constexpr int kMaxPendingReports = 10;

    static void Init(std::string appId, bool debug, std::string channelId);
    static bool initialized();
    static const std::string& appId();
    static const std::string& channelId();
    static bool debug();
    // Also installs the fatal-signal handler, with the application version in its reports, when
    // the application has a persistent-data directory.
    static void EnableExceptionHandler();
    static bool exceptionHandlerEnabled();
    static const std::vector<Report>& reports();

    // Keeps the resource version of the reports current: `read` is asked once per frame.
    static void WatchResourceVersion(std::function<std::optional<std::string>()> read);

    // The report files of earlier crashes in the persistent-data directory, oldest first. Drops
    // the oldest beyond kMaxPendingReports and the temporary files of reports never finished.
    static std::vector<std::string> PendingReportFiles();
    // Posts each pending report as JSON to `serverUrl` (nothing when it is empty) and deletes the
    // file once the server answers 2xx; a file the server does not take stays for the next start.
    static void SendPendingReports(const std::string& serverUrl);
    // The JSON document sent for a report file's text; nullopt for a text that is no report.
    static std::optional<std::string> ReportDocument(const std::string& reportText);
    // Posts the server has answered with 2xx, and those that failed.
    static int deliveredCount();
    static int failedCount();

    // Disables the handlers and forgets the set-up and the reports.
    static void Reset();
};

}  // namespace Sdk
