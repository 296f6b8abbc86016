#include "engine/async_operation.hpp"

#include "engine/player.hpp"

namespace Engine {

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> callback) {
    if (_done) {
        callback(*this);
        return;
    }
    _completed.push_back(std::move(callback));
}

void AsyncOperation::Complete() {
    if (_done) return;
    _done = true;
    _progress = 1.0f;
    // Routines waiting on this operation resume on the next frame, also when a callback throws.
    if (auto* player = Player::Current()) player->RequestFrame();
    auto callbacks = std::move(_completed);
    _completed.clear();
    for (auto& callback : callbacks) callback(*this);
}

}  // namespace Engine
