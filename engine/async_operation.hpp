#pragma once

#include <atomic>

#include "engine/callback_list.hpp"
#include "engine/delegate.hpp"

namespace Engine {

// An operation that completes on a later frame (scene load, bundle open, web request). Routines can
// co_await it; `completed` callbacks run once, on the main thread, when it finishes. A worker
// thread that produces the result completes it through a WorkerCompletion.
class AsyncOperation {
public:
    using CompletedCallback = Delegate<void(AsyncOperation&)>;

    AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;
    virtual ~AsyncOperation() = default;

    bool isDone() const { return _done; }
    float progress() const { return _done ? 1.0f : _progress.load(std::memory_order_relaxed); }
    // Lets the loop activate the result (scenes). Kept for callers that set it; results always apply.
    bool allowSceneActivation = true;
    int priority = 0;

    // Runs `callback` when the operation completes, or at once when it has. A callback that throws
    // is reported and the others still run.
    void OnCompleted(CompletedCallback callback);

    // For the producer of the operation. Any thread may set the progress; Complete runs on the main
    // thread.
    void SetProgress(float value) { _progress.store(value, std::memory_order_relaxed); }
    void Complete();

private:
    bool _done = false;
    std::atomic<float> _progress{0.0f};
    CallbackList<void(AsyncOperation&)> _completed;
};

}  // namespace Engine
