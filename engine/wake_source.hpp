#pragma once

namespace Engine {

// What the frame loop blocks on between frames when nothing is due. The default source is a
// condition variable; the web-request layer installs one that waits in curl_multi_poll so that I/O
// wakes the loop as well.
class WakeSource {
public:
    virtual ~WakeSource() = default;
    // Frame phase "network poll": do pending I/O work without blocking.
    virtual void Process() = 0;
    // Blocks until Wakeup() is called, I/O arrives, or timeoutSeconds pass (negative: no limit).
    virtual void Wait(double timeoutSeconds) = 0;
    // Any thread: makes a pending or the next Wait return at once.
    virtual void Wakeup() = 0;
};

}  // namespace Engine
