/*
 * Times a press in Update and reports it through Fire, which dispatches the event before calling
 * `onGoal`. `lastTime` holds the start of the press, or kNotTimed when none is being timed.
 */
#include "framework/core/hold_goal.hpp"

#include "engine/platform/application.hpp"
#include "engine/time.hpp"
#include "framework/core/exec.hpp"
#include "framework/event/event_center.hpp"

namespace Framework {

void HoldGoal::Fire() {
    isTriggered = true;
    // Reset before the listeners run, so that the next goal needs a new press.
    lastTime = kNotTimed;
    Event::EventCenter::Dispatch(goalEventID);
    Exec::Ex(onGoal);
}

void HoldGoal::Update() {
    using Engine::Input;
    if (Engine::Application::isMobilePlatform()) {
        if (Input::touchCount() == 0) return;
        touch = Input::GetTouch(0);
        const float now = static_cast<float>(Engine::Time::unscaledTime());
        if (touch.phase == Engine::TouchPhase::Began) {
            lastTime = now;
        } else if (touch.phase == Engine::TouchPhase::Ended || touch.phase == Engine::TouchPhase::Canceled) {
            // Only a press whose beginning was seen can have lasted long enough.
            const bool timed = lastTime != kNotTimed;
            // With a duration of 1, a touch from 10.0 to 11.2 fires and one from 10.0 to 10.9 does
            // not.
            const bool longEnough = timed && now - lastTime > duration;
            lastTime = kNotTimed;
            if (longEnough) Fire();
        }
        return;
    }
    if (isTriggered) {
        if (Input::GetMouseButtonUp(0)) isTriggered = false;
        return;
    }
    const float now = static_cast<float>(Engine::Time::time());
    if (Input::GetMouseButtonDown(0) && lastTime == kNotTimed) lastTime = now;
    // Tested before the release below, so a press let go in the very frame it becomes long enough
    // still counts.
    if (lastTime != kNotTimed && now - lastTime >= duration) {
        Fire();
        return;
    }
    if (Input::GetMouseButtonUp(0)) lastTime = kNotTimed;
}

}  // namespace Framework
