#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace Hotboot {

struct RunOptions {
    std::string buildFile;
    std::string package;  // the built-in asset directory (or, on Android, the package ZIP)
    std::string data;     // the persistent data directory
    std::string device;   // a device profile by name or file; empty: the environment's
    std::optional<std::vector<std::string>> answers;  // "confirm" or "close", in order
    bool yes = false;
    bool untilEntry = false;
    std::string runLog;
    double maxSeconds = 0;  // 0: no limit
    int retries = 3;        // how often --yes or --answer may confirm the same retry question
    bool quiet = false;     // the engine's log on standard error: warnings and errors only
    std::string logFile;    // the whole engine log; empty: none
    std::string screenshots;  // a directory for pictures of the screen (see RunScreenshots); empty: none
    std::string trace;        // a file for the run's trace (see RunTrace); empty: none
    // Whether questions may be asked on standard input (default: when it is a terminal).
    std::optional<bool> interactive;
};

// Exit statuses of a run.
constexpr int kRunFailed = 1;
constexpr int kRunAnswerQuit = 2;

// A cold start of the client on a headless player, from the built-in scenes to the game code's
// entry scene. Every question opens the update dialog, which is printed as
// "dialog: TITLE | DESCRIPTION | CONFIRM | CANCEL" and "question: DESCRIPTION [CONFIRM]" and
// answered from the options by a tap on its confirm or close button (DialogPress). The run ends
// with one line on `err`: "hotboot run: entry scene reached in T s (fetched N files, SIZE)" or
// its cause. The player's clock is the real one, or the manual clock (frames of 1/60 s back to
// back) when the environment sets HOTBOOT_CLOCK=manual. Answers the exit status.
int RunClient(const RunOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

// A question's text on one line: a line break becomes the two characters "\n".
std::string QuestionLine(const std::string& description, const std::string& confirmLabel);
// The dialog's texts on one line, the same way: "dialog: TITLE | DESCRIPTION | CONFIRM | CANCEL".
std::string DialogLine(const std::string& title, const std::string& description, const std::string& confirmLabel,
                       const std::string& cancelLabel);

}  // namespace Hotboot
