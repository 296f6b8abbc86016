/*
 * Schedules the object's showing on waking and hides it at start, so the timer is already set when
 * the object goes inactive; without a Duration neither happens.
 */
#include "effects/delay.hpp"

#include "effects/duration.hpp"
#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "framework/core/invocation.hpp"
#include "framework/text/strings.hpp"

void Delay::Awake() {
    if (!GetComponent<Duration>()) {
        Engine::Debug::LogError(Framework::Strings::Format(kMissingDuration, gameObject()->name));
        return;
    }
    // With 1 here and 0.5 on the parent, the object shows after 1.5 seconds.
    float total = delayTime;
    for (Engine::GameObject* up = gameObject()->parent(); up; up = up->parent())
        for (Delay* other : up->GetComponents<Delay>()) total += other->delayTime;
    // A game-clock timer: it runs while the object is hidden.
    Framework::Invocation::Invoke(Engine::Action::Bind<&Delay::Play>(this), total, false);
    _scheduled = true;
}

void Delay::Start() {
    if (_scheduled) gameObject()->SetActive(false);
}

void Delay::Play() { gameObject()->SetActive(true); }

