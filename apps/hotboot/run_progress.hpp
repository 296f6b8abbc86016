#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "launcher/update/assets_controller.hpp"

namespace Hotboot {

// What the update shows as progress: KIND (archive, unpack or files) and the whole percent done;
// nullopt in other phases and while the total is not known yet.
struct ProgressStep {
    const char* kind;
    int percent;
};
std::optional<ProgressStep> ProgressOf(const AssetsController::Display& display);

// The update controller of the update scene now loaded (on its "Launcher" object), or null.
AssetsController* FindUpdateController();

// Byte counts and durations as people read them: "512 B", "623 KB", "1.4 MB", "2.05 GB" (units
// of 1000, as apt and docker count); "7 s", "2 min 5 s".
std::string HumanBytes(std::uint64_t bytes);
std::string HumanSeconds(double seconds);

// Prints the update scene's progress. Not on a terminal: a line "progress: KIND PERCENT%
// DONE/TOTAL bytes SPEED B/s" (files: "... N/M files") each time a further tenth is reached, KIND
// being archive, unpack or files; the line at 100% gives the transfer's average speed. On a
// terminal: one line redrawn in place, in human units with the speed, the average speed and the
// time left. `now` is the run's clock in seconds.
class RunProgress {
public:
    RunProgress(std::ostream& out, bool terminal, std::function<double()> now)
        : _out(out), _terminal(terminal), _now(std::move(now)) {}
    ~RunProgress();

    // Called with the controller's display after each change.
    void Observe(const AssetsController::Display& display);
    // Ends the line being redrawn, for whatever is written next.
    void EndLine();
    // Around a line written to the same terminal: takes the progress line away and draws it again.
    void Clear();
    void Redraw();

    // What the run's transfers fetched so far: the archive counts as one file.
    struct Fetched {
        std::int64_t files = 0;
        std::uint64_t bytes = 0;
    };
    Fetched fetched() const;

private:
    void Account(const AssetsController::Display& display, Fetched& into) const;

    std::ostream& _out;
    bool _terminal;
    std::function<double()> _now;
    AssetsController::Phase _phase = AssetsController::Phase::Idle;
    AssetsController::Display _lastDisplay;
    double _phaseStart = 0;
    int _lastTenth = -1;
    std::string _last;
    bool _lineOpen = false;
    Fetched _fetchedBefore;  // by the phases that ended
};

}  // namespace Hotboot
