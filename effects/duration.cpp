/*
 * Hides the object through a scheduled Stop and keeps the ids in `_pending`, so that disabling or
 * destroying the component can cancel them.
 */
#include "effects/duration.hpp"

#include "engine/game_object.hpp"
#include "framework/core/invocation.hpp"

void Duration::Awake() { ScheduleStop(); }

void Duration::OnEnable() {
    if (!invoked) ScheduleStop();
}

void Duration::OnDisable() {
    invoked = false;
    Framework::Invocation::Cancel(&_pending);
    _pending.clear();
}

void Duration::OnDestroy() {
    Framework::Invocation::Cancel(&_pending);
    _pending.clear();
}

void Duration::ScheduleStop() {
    std::erase(_pending, 0u);
    if (const std::uint32_t id = Framework::Invocation::Invoke(Engine::Action::Bind<&Duration::Stop>(this), duration, false))
        _pending.push_back(id);
}

std::size_t Duration::pendingStops() const { return _pending.size(); }

void Duration::Stop() {
    // Set before SetActive, since OnDisable clears it; set afterwards it would stay true and keep
    // the next OnEnable from scheduling.
    invoked = true;
    gameObject()->SetActive(false);
}
