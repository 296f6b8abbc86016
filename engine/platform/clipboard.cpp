/*
 * Keeps the copied text in one mutex-guarded state for the process and passes each newly set text
 * to an optional handler.
 */
#include "engine/platform/clipboard.hpp"

#include <mutex>

namespace Engine {

namespace {

struct ClipboardState {
    std::mutex mutex;
    std::string text;
    std::function<void(const std::string&)> handler;
};

ClipboardState& State() {
    static ClipboardState state;
    return state;
}

}  // namespace

std::string GUIUtility::systemCopyBuffer() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.text;
}

void GUIUtility::SetSystemCopyBuffer(std::string text) {
    std::function<void(const std::string&)> handler;
    {
        auto& state = State();
        std::lock_guard lock(state.mutex);
        state.text = text;
        // Copied under the lock and called after it, so the handler may read the clipboard or
        // replace itself without deadlocking.
        handler = state.handler;
    }
    if (handler) handler(text);
}

void GUIUtility::SetCopyHandler(std::function<void(const std::string& text)> handler) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.handler = std::move(handler);
}

}  // namespace Engine
