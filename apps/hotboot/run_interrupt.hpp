#pragma once

#include <signal.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace Engine {
class WakeHandle;
}

namespace Hotboot {

// SIGINT (Ctrl-C) and SIGTERM during a run: the first wakes the frame loop, which ends the run
// with its closing line; a second, while the main thread has not come back, ends the process at
// once with the line "hotboot run: interrupted (SIGNAME)" and status 128 + the signal. The signals
// are blocked from construction on, so that every thread the run starts leaves them to this one;
// the destructor unblocks them again.
class RunInterrupt {
public:
    RunInterrupt();
    ~RunInterrupt();
    RunInterrupt(const RunInterrupt&) = delete;
    RunInterrupt& operator=(const RunInterrupt&) = delete;

    // The frame loop to wake (the player is made after the signals are blocked).
    void Wake(std::shared_ptr<Engine::WakeHandle> wake);
    // The signal that came, 0 while none did.
    int signal() const { return _signal.load(); }

    // "interrupted (SIGINT)"
    static const char* Describe(int signal);

private:
    void Watch();

    sigset_t _signals{};
    sigset_t _previous{};
    std::mutex _mutex;
    std::shared_ptr<Engine::WakeHandle> _wake;
    std::atomic<int> _signal{0};
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

}  // namespace Hotboot
