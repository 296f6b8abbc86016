#include "engine/async_operation.hpp"

#include "engine/player.hpp"

namespace Engine {

void AsyncOperation::OnCompleted(CompletedCallback callback) {
    if (!_done) {
        _completed.Add(std::move(callback));
        return;
    }
    if (!callback || callback.IsDead()) return;
    try {
        callback.InvokeUnchecked(*this);
    } catch (...) {
        ReportListenerFailure(std::current_exception());
    }
}

void AsyncOperation::Complete() {
    if (_done) return;
    _done = true;
    // Routines waiting on this operation resume on the next frame, whatever the callbacks do.
    if (auto* player = Player::Current()) player->RequestFrame();
    // A callback may drop the last reference to this operation: nothing here is touched after it.
    _completed.InvokeOnce(*this);
}

}  // namespace Engine
