#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Engine {
class WakeHandle;
}

namespace Hotboot {

// Ends a run that is still going after its time, whatever the main thread is doing. At the
// deadline (real time) it marks itself expired and wakes the frame loop, which is expected to stop
// the run; when the run has not ended `graceSeconds` later (the main thread is stuck in a call
// that never returns: a module's init, an endless loop), it writes `line` to standard error
// itself and ends the process with status 1.
class RunWatchdog {
public:
    RunWatchdog(double seconds, std::shared_ptr<Engine::WakeHandle> wake, std::string line, double graceSeconds = 3);
    // The run ended: the watchdog stands down.
    ~RunWatchdog();
    RunWatchdog(const RunWatchdog&) = delete;
    RunWatchdog& operator=(const RunWatchdog&) = delete;

    bool expired() const { return _expired.load(); }

private:
    void Watch(double seconds, double graceSeconds);

    std::shared_ptr<Engine::WakeHandle> _wake;
    std::string _line;
    std::atomic<bool> _expired{false};
    std::mutex _mutex;
    std::condition_variable _cancelled;
    bool _done = false;
    std::thread _thread;
};

}  // namespace Hotboot
