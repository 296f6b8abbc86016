#pragma once

#include <functional>
#include <vector>

namespace Engine {

// An operation that completes on a later frame (scene load, bundle open, web request). Routines can
// co_await it; `completed` callbacks run once, on the main thread, when it finishes.
class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;

    bool isDone() const { return _done; }
    float progress() const { return _done ? 1.0f : _progress; }
    // Lets the loop activate the result (scenes). Kept for callers that set it; results always apply.
    bool allowSceneActivation = true;
    int priority = 0;

    void OnCompleted(std::function<void(AsyncOperation&)> callback);

    // For the producer of the operation.
    void SetProgress(float value) { _progress = value; }
    void Complete();

private:
    bool _done = false;
    float _progress = 0.0f;
    std::vector<std::function<void(AsyncOperation&)>> _completed;
};

}  // namespace Engine
