/*
 * Counts taps polled in Update inside a timed window. The first tap schedules WindowEnd and fixes
 * the reference position; the count is judged only when the window closes, so one tap too many
 * misses the goal just as one too few does.
 */
#include "framework/core/tap_goal.hpp"

#include <cmath>

#include "engine/platform/input.hpp"
#include "framework/core/exec.hpp"
#include "framework/core/invocation.hpp"
#include "framework/event/event_center.hpp"

namespace Framework {

void TapGoal::Update() {
    using Engine::Input;
    const bool touched = Input::touchCount() > 0;
    const bool tapped = touched ? Input::GetTouch(0).phase == Engine::TouchPhase::Began : Input::GetMouseButtonDown(0);
    if (!tapped) return;
    const Engine::Vector2 position =
        touched ? Input::GetTouch(0).position : Engine::Vector2{Input::mousePosition().x, Input::mousePosition().y};
    if (invokeID == 0) {
        currentTapCount = 0;
        invokeID = Invocation::Invoke(Engine::Action::Bind<&TapGoal::WindowEnd>(this), duration, true);
        lastPos = position;
    }
    if (currentTapCount > 0) {
        currentPos = position;
        // Each axis is tested alone: an offset of 40 in both x and y still counts, 51 in either
        // does not.
        if (std::fabs(currentPos.x - lastPos.x) > kSamePlace || std::fabs(currentPos.y - lastPos.y) > kSamePlace) {
            currentTapCount = 0;
            Invocation::Cancel(invokeID);
        }
    }
    ++currentTapCount;
}

void TapGoal::WindowEnd() {
    // Cleared even when the count misses, so the next tap opens a new window.
    invokeID = 0;
    if (currentTapCount != tapCount) return;
    Event::EventCenter::Dispatch(goalEevntID);
    Exec::Ex(onGoal);
}

void TapGoal::OnDestroy() { Invocation::Cancel(invokeID); }

}  // namespace Framework
