/*
 * Forwards wake-ups to the current source under a mutex, so the source cannot be detached during a
 * wake-up.
 */
#include "engine/wake_handle.hpp"

#include "engine/wake_source.hpp"

namespace Engine {

void WakeHandle::RequestFrame() {
    // Stored before the wake-up, so the woken loop can find it.
    frameRequested.store(true, std::memory_order_relaxed);
    std::lock_guard lock(_mutex);
    if (_source) _source->Wakeup();
}

bool WakeHandle::attached() {
    std::lock_guard lock(_mutex);
    return _source != nullptr;
}

void WakeHandle::SetSource(WakeSource* source) {
    std::lock_guard lock(_mutex);
    _source = source;
}

}  // namespace Engine
