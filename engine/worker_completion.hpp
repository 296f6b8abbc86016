#pragma once

#include <memory>

#include "engine/async_operation.hpp"

namespace Engine {

class Player;

// Lets worker threads complete the operations of one player. Complete hands the operation over
// and wakes the player; the operation completes on the main thread in the frame-hook phase of the
// next frame, so its callbacks and the routines waiting for it run there (the routines in that
// same frame). Whatever the worker wrote into the operation before Complete is visible then.
// Copies share one queue and may be used from any thread. Once the player has gone, operations
// handed over are dropped without completing.
class WorkerCompletion {
public:
    // Main thread.
    explicit WorkerCompletion(Player& player);

    // Any thread. False when the player has gone.
    bool Complete(std::shared_ptr<AsyncOperation> operation) const;

    struct Inbox;

private:
    std::shared_ptr<Inbox> _inbox;
};

}  // namespace Engine
