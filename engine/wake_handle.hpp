#pragma once

#include <atomic>
#include <mutex>

namespace Engine {

class Player;
class WakeSource;

// A player's wake-up line for other threads. A thread takes the handle (a shared pointer) where it
// learns of the player, under that place's own lock, and may keep it as long as it likes: once the
// player is gone the handle still answers, and waking it does nothing.
class WakeHandle {
public:
    // Any thread: asks the player for a frame as soon as possible.
    void RequestFrame();
    // False once the player has gone.
    bool attached();

private:
    friend class Player;
    // Main thread: the source other threads wake from now on; null detaches the handle.
    void SetSource(WakeSource* source);
    // The player reads and clears the request at the start of every frame.
    std::atomic<bool> frameRequested{false};

    std::mutex _mutex;
    WakeSource* _source = nullptr;
};

}  // namespace Engine
