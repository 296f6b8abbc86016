/*
 * Makes a scheduled call pausable by remembering the call, its clock and when it is due. Release
 * goes back through Schedule, which also clears the held state, so a second Release does nothing.
 */
#include "effects/held_timer.hpp"

#include <algorithm>

#include "engine/time.hpp"
#include "framework/core/invocation.hpp"

namespace {

double Now(bool unscaled) { return unscaled ? Engine::Time::unscaledTime() : Engine::Time::time(); }

}  // namespace

void HeldTimer::Schedule(const Engine::Action& call, float delay, bool unscaled) {
    Framework::Invocation::Cancel(id);
    _held = false;
    _call = call;
    _unscaled = unscaled;
    _due = Now(unscaled) + delay;
    id = Framework::Invocation::Invoke(call, delay, unscaled);
}

void HeldTimer::Cancel() {
    Framework::Invocation::Cancel(id);
    _held = false;
}

void HeldTimer::Hold() {
    if (id == 0) return;
    // Due at 10 and held at 7 leaves 3 seconds; an overdue call leaves 0, not a negative delay.
    _remaining = std::max(0.0, _due - Now(_unscaled));
    Framework::Invocation::Cancel(id);
    _held = true;
}

void HeldTimer::Release() {
    if (!_held) return;
    Schedule(_call, static_cast<float>(_remaining), _unscaled);
}
