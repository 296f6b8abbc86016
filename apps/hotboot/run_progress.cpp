#include "apps/hotboot/run_progress.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "engine/game_object.hpp"

namespace Hotboot {

namespace {

using Phase = AssetsController::Phase;

const char* KindOf(Phase phase) {
    switch (phase) {
        case Phase::DownloadingArchive: return "archive";
        case Phase::Unpacking: return "unpack";
        case Phase::UpdatingFiles: return "files";
        default: return nullptr;
    }
}

}  // namespace

std::optional<ProgressStep> ProgressOf(const AssetsController::Display& display) {
    const char* kind = KindOf(display.phase);
    if (!kind) return std::nullopt;
    if (display.phase == Phase::UpdatingFiles && display.totalFiles == 0) return std::nullopt;
    if (display.phase == Phase::DownloadingArchive && display.totalBytes == 0) return std::nullopt;  // size not known yet
    const float fraction = std::clamp(display.fraction, 0.0f, 1.0f);
    return ProgressStep{kind, static_cast<int>(std::floor(fraction * 100))};
}

AssetsController* FindUpdateController() {
    auto* launcher = Engine::GameObject::FindByName("Launcher");
    return launcher ? launcher->GetComponent<AssetsController>() : nullptr;
}

RunProgress::~RunProgress() { EndLine(); }

void RunProgress::EndLine() {
    if (_lineOpen) _out << '\n' << std::flush;
    _lineOpen = false;
}

void RunProgress::Observe(const AssetsController::Display& shown) {
    const auto* display = &shown;
    const Phase phase = display->phase;
    if (phase != _phase) {
        EndLine();
        _phase = phase;
        _lastTenth = -1;
        _last.clear();
    }
    const auto step = ProgressOf(*display);
    if (!step) return;
    const bool files = phase == Phase::UpdatingFiles;
    const int percent = step->percent;
    std::string line = std::string("progress: ") + step->kind + " " + std::to_string(percent) + "%";
    if (phase != Phase::Unpacking)
        line += " " + std::to_string(display->doneBytes) + "/" + std::to_string(display->totalBytes) + " bytes " +
                std::to_string(display->speed) + " B/s";
    if (files) line += " " + std::to_string(display->doneFiles) + "/" + std::to_string(display->totalFiles) + " files";
    if (_terminal) {
        if (line == _last) return;
        _out << '\r' << line << "\x1b[K" << std::flush;
        _lineOpen = true;
        _last = line;
        return;
    }
    const int tenth = percent / 10;
    if (tenth <= _lastTenth) return;
    _lastTenth = tenth;
    _out << line << std::endl;
}

}  // namespace Hotboot
