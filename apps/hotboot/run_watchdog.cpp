#include "apps/hotboot/run_watchdog.hpp"

#include <unistd.h>

#include <chrono>

#include "engine/wake_handle.hpp"

namespace Hotboot {

RunWatchdog::RunWatchdog(double seconds, std::shared_ptr<Engine::WakeHandle> wake, std::string line,
                         double graceSeconds)
    : _wake(std::move(wake)), _line(std::move(line) + "\n"), _thread([this, seconds, graceSeconds] {
          Watch(seconds, graceSeconds);
      }) {}

RunWatchdog::~RunWatchdog() {
    {
        std::lock_guard lock(_mutex);
        _done = true;
    }
    _cancelled.notify_all();
    _thread.join();
}

namespace {
using Clock = std::chrono::steady_clock;
Clock::time_point After(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}
}  // namespace

void RunWatchdog::Watch(double seconds, double graceSeconds) {
    const auto deadline = After(seconds);
    std::unique_lock lock(_mutex);
    if (_cancelled.wait_until(lock, deadline, [this] { return _done; })) return;
    _expired = true;
    if (_wake) _wake->RequestFrame();
    if (_cancelled.wait_until(lock, After(graceSeconds), [this] { return _done; })) return;
    // The main thread does not come back: the line and the status from here, without running
    // anything of the process's own (destructors, exit handlers) that could wait for it.
    const char* at = _line.data();
    std::size_t left = _line.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, at, left);
        if (written <= 0) break;
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    ::_exit(1);
}

}  // namespace Hotboot
