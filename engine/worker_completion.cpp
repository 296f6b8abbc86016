/*
 * Passes finished operations from worker threads to the main thread through a mutex-guarded queue
 * that both sides own jointly. Complete appends under the lock and asks for a frame; a frame hook
 * held in the player's context then swaps the queue out and completes its contents. When that
 * context object is destroyed it closes the queue, and later hand-overs are refused.
 */
#include "engine/worker_completion.hpp"

#include <mutex>
#include <utility>
#include <vector>

#include "engine/connection.hpp"
#include "engine/lifetime.hpp"
#include "engine/player.hpp"
#include "engine/wake_handle.hpp"

namespace Engine {

struct WorkerCompletion::Inbox {
    std::mutex mutex;
    std::vector<std::shared_ptr<AsyncOperation>> pending;
    bool closed = false;
    const std::shared_ptr<WakeHandle> wake;

    explicit Inbox(std::shared_ptr<WakeHandle> wake) : wake(std::move(wake)) {}
};

namespace {
// The player's side of the queue: completes what workers handed over, in the order they did.
class WorkerCompletions {
public:
    explicit WorkerCompletions(Player& player)
        : inbox(std::make_shared<WorkerCompletion::Inbox>(player.wakeHandle())),
          _hook(player.AddFrameHook(Action(_lifetime.token(), [this] { Drain(); }))) {}
    WorkerCompletions(const WorkerCompletions&) = delete;
    WorkerCompletions& operator=(const WorkerCompletions&) = delete;
    ~WorkerCompletions() {
        std::vector<std::shared_ptr<AsyncOperation>> dropped;  // released outside the lock
        std::lock_guard lock(inbox->mutex);
        inbox->closed = true;
        dropped.swap(inbox->pending);
    }

    const std::shared_ptr<WorkerCompletion::Inbox> inbox;

private:
    void Drain() {
        std::vector<std::shared_ptr<AsyncOperation>> ready;
        {
            // The lock covers only the swap. An operation handed over from a callback in the loop
            // below can therefore take the mutex, and it waits in the emptied queue for the next
            // drain.
            std::lock_guard lock(inbox->mutex);
            ready.swap(inbox->pending);
        }
        for (auto& operation : ready) operation->Complete();
    }

    // Must stay declared before _hook, whose initializer takes a token from it.
    Lifetime _lifetime;
    Connection _hook;
};
}  // namespace

WorkerCompletion::WorkerCompletion(Player& player)
    : _inbox(player.context().GetOrEmplace<WorkerCompletions>(player).inbox) {}

bool WorkerCompletion::Complete(std::shared_ptr<AsyncOperation> operation) const {
    if (!operation) return false;
    std::shared_ptr<WakeHandle> wake;
    {
        std::lock_guard lock(_inbox->mutex);
        if (_inbox->closed) return false;
        // A frame is asked for already while others wait for it.
        if (_inbox->pending.empty()) wake = _inbox->wake;
        _inbox->pending.push_back(std::move(operation));
    }
    // Runs after the mutex is released. Three hand-overs between two drains make one request: only
    // the first finds the queue empty.
    if (wake) wake->RequestFrame();
    return true;
}

}  // namespace Engine
