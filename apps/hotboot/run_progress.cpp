/*
 * Turns the update controller's display into progress output and keeps count of what was fetched.
 * Observe takes each display: on a change of phase it books the finished one and starts afresh,
 * then ProgressOf gives kind and percent, from which it redraws one line on a terminal or prints a
 * line per tenth elsewhere. The last drawn text and the open-line flag are shared with Clear,
 * Redraw and EndLine, so that other output can be fitted in between.
 */
#include "apps/hotboot/run_progress.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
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

bool IsTransfer(Phase phase) { return phase == Phase::DownloadingArchive || phase == Phase::UpdatingFiles; }

}  // namespace

std::string HumanBytes(std::uint64_t bytes) {
    char text[32];
    const double value = static_cast<double>(bytes);
    // The limits lie where rounding would reach 1000 of a unit: 999499 gives "999 KB" and 999500
    // "1.0 MB"; 999949999 gives "999.9 MB" and 999950000 "1.00 GB".
    if (bytes < 1000)
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    else if (bytes < 999500)
        std::snprintf(text, sizeof text, "%.0f KB", value / 1e3);
    else if (bytes < 999950000)
        std::snprintf(text, sizeof text, "%.1f MB", value / 1e6);
    else
        std::snprintf(text, sizeof text, "%.2f GB", value / 1e9);
    return text;
}

std::string HumanSeconds(double seconds) {
    // Rounding comes before the split into minutes, so 59.6 becomes "1 min 0 s" and not "60 s"; a
    // negative time counts as 0.
    const long long whole = std::llround(std::max(0.0, seconds));
    if (whole < 60) return std::to_string(whole) + " s";
    return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
}

std::optional<ProgressStep> ProgressOf(const AssetsController::Display& display) {
    const char* kind = KindOf(display.phase);
    if (!kind) return std::nullopt;
    if (display.phase == Phase::UpdatingFiles && display.totalFiles == 0) return std::nullopt;
    if (display.phase == Phase::DownloadingArchive && display.totalBytes == 0) return std::nullopt;  // size not known yet
    const float fraction = std::clamp(display.fraction, 0.0f, 1.0f);
    // Rounded down, so that 100 appears only when the fraction is full: 0.999 gives 99.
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

// Leaves _lineOpen and _last as they are, since Redraw puts the same line back from them.
void RunProgress::Clear() {
    if (_lineOpen) _out << "\r\x1b[K" << std::flush;
}

void RunProgress::Redraw() {
    if (_lineOpen) _out << '\r' << _last << "\x1b[K" << std::flush;
}

void RunProgress::Account(const AssetsController::Display& display, Fetched& into) const {
    // An archive counts only once all its bytes are there, whereas files are counted as they come
    // in.
    if (display.phase == Phase::DownloadingArchive && display.totalBytes > 0 && display.doneBytes >= display.totalBytes) {
        into.files += 1;
        into.bytes += display.doneBytes;
    } else if (display.phase == Phase::UpdatingFiles) {
        into.files += display.doneFiles;
        into.bytes += display.doneBytes;
    }
}

RunProgress::Fetched RunProgress::fetched() const {
    // The phase still going on is added to a copy; added to _fetchedBefore it would be counted
    // again when the phase ends.
    Fetched total = _fetchedBefore;
    Account(_lastDisplay, total);
    return total;
}

void RunProgress::Observe(const AssetsController::Display& display) {
    const Phase phase = display.phase;
    if (phase != _phase) {
        // Needs the last display of the phase that ended, so it comes before _lastDisplay is
        // replaced below.
        Account(_lastDisplay, _fetchedBefore);
        EndLine();
        _phase = phase;
        _phaseStart = _now();
        _lastTenth = -1;
        _last.clear();
    }
    _lastDisplay = display;
    const auto step = ProgressOf(display);
    if (!step) return;
    const bool files = phase == Phase::UpdatingFiles;
    const int percent = step->percent;
    const double elapsed = _now() - _phaseStart;
    // 5000000 bytes in 4 s make 1250000 B/s. With no time elapsed, taking the display's own speed
    // avoids a division by zero.
    const std::uint64_t average =
        elapsed > 0 ? static_cast<std::uint64_t>(static_cast<double>(display.doneBytes) / elapsed) : display.speed;
    // The display's speed is a sample of the last second: none yet in the first second, and 0 once
    // the transfer is done; the average stands in for it then.
    const std::uint64_t speed = percent >= 100 || display.speed == 0 ? average : display.speed;
    if (_terminal) {
        std::string line = std::string(step->kind) + " " + std::to_string(percent) + "%";
        if (IsTransfer(phase)) {
            line += "  " + HumanBytes(display.doneBytes) + " of " + HumanBytes(display.totalBytes);
            if (files)
                line += " (" + std::to_string(display.doneFiles) + "/" + std::to_string(display.totalFiles) + " files)";
            line += "  " + HumanBytes(speed) + "/s, average " + HumanBytes(average) + "/s";
            if (percent < 100 && average > 0 && display.totalBytes > display.doneBytes)
                line += ", " +
                        HumanSeconds(static_cast<double>(display.totalBytes - display.doneBytes) /
                                     static_cast<double>(average)) +
                        " left";
        }
        // An unchanged line is not written again.
        if (line == _last) return;
        _out << '\r' << line << "\x1b[K" << std::flush;
        _lineOpen = true;
        _last = line;
        return;
    }
    std::string line = std::string("progress: ") + step->kind + " " + std::to_string(percent) + "%";
    if (phase != Phase::Unpacking)
        line += " " + std::to_string(display.doneBytes) + "/" + std::to_string(display.totalBytes) + " bytes " +
                std::to_string(speed) + " B/s";
    if (files) line += " " + std::to_string(display.doneFiles) + "/" + std::to_string(display.totalFiles) + " files";
    // With _lastTenth at -1 when a phase starts, 0% is printed too; a jump from 12% to 47% prints
    // one line, as the tenth goes from 1 to 4.
    const int tenth = percent / 10;
    if (tenth <= _lastTenth) return;
    _lastTenth = tenth;
    _out << line << std::endl;
}

}  // namespace Hotboot
