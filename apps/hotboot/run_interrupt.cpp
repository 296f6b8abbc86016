/*
 * Collects SIGINT and SIGTERM on a thread of its own instead of in signal handlers. Watch stores
 * the first signal and wakes the frame loop through the handle given to Wake; the next one ends
 * the process from that thread.
 */
#include "apps/hotboot/run_interrupt.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "engine/wake_handle.hpp"

namespace Hotboot {

RunInterrupt::RunInterrupt() {
    sigemptyset(&_signals);
    sigaddset(&_signals, SIGINT);
    sigaddset(&_signals, SIGTERM);
    // Threads inherit the mask of their creator, so the signals are blocked before the watching
    // thread is started.
    pthread_sigmask(SIG_BLOCK, &_signals, &_previous);
    _thread = std::thread([this] { Watch(); });
}

RunInterrupt::~RunInterrupt() {
    _stop = true;
    _thread.join();
    pthread_sigmask(SIG_SETMASK, &_previous, nullptr);
}

void RunInterrupt::Wake(std::shared_ptr<Engine::WakeHandle> wake) {
    std::lock_guard lock(_mutex);
    _wake = std::move(wake);
}

const char* RunInterrupt::Describe(int signal) {
    return signal == SIGTERM ? "interrupted (SIGTERM)" : "interrupted (SIGINT)";
}

void RunInterrupt::Watch() {
    // Looks for the stop request ten times a second between the waits.
    const timespec tenth{0, 100'000'000};
    while (!_stop) {
        const int signal = sigtimedwait(&_signals, nullptr, &tenth);
        if (signal <= 0) continue;
        // The exchange answers 0 only for the first signal.
        if (_signal.exchange(signal) == 0) {
            std::lock_guard lock(_mutex);
            if (_wake) _wake->RequestFrame();
            continue;
        }
        // Asked twice: the main thread is not coming back.
        const std::string line = std::string("hotboot run: ") + Describe(signal) + "\n";
        // What follows runs no destructors, so a stuck main thread cannot hold it up; SIGINT (2)
        // gives status 130.
        if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
        }
        ::_exit(128 + signal);
    }
}

}  // namespace Hotboot
