#pragma once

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

// Prints the update scene's progress: on a terminal one line redrawn in place, otherwise a line
// "progress: KIND PERCENT% DONE/TOTAL bytes SPEED B/s" (files: "... N/M files") each time a further
// tenth is reached, KIND being archive, unpack or files.
class RunProgress {
public:
    RunProgress(std::ostream& out, bool terminal) : _out(out), _terminal(terminal) {}
    ~RunProgress();

    // Called with the controller's display after each change.
    void Observe(const AssetsController::Display& display);

private:
    void EndLine();

    std::ostream& _out;
    bool _terminal;
    AssetsController::Phase _phase = AssetsController::Phase::Idle;
    int _lastTenth = -1;
    std::string _last;
    bool _lineOpen = false;
};

}  // namespace Hotboot
