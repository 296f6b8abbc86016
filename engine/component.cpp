/*
 * Connects a component to the world and the routine scheduler of the current player. Switching it
 * on or off reaches the world only while its object is active; routines are filed under the
 * component's object id, by which StopAllCoroutines finds them.
 */
#include "engine/component.hpp"

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/world.hpp"

namespace Engine {

Component::~Component() = default;

bool Component::isActiveAndEnabled() const {
    return _enabled && !IsDestroyed() && _gameObject && _gameObject->activeInHierarchy();
}

void Component::SetEnabled(bool value) {
    if (_enabled == value) return;
    _enabled = value;
    // On an inactive object only the flag changes, and isActiveAndEnabled takes it into account
    // once the object is active.
    if (IsDestroyed() || !_gameObject || !_gameObject->activeInHierarchy()) return;
    if (value) {
        World::Activate(*this);
    } else {
        World::Deactivate(*this);
    }
}

namespace {
RoutineScheduler& Routines() {
    auto* player = Player::Current();
    // Stopping comes through here too, so it also throws when no player is current.
    if (!player) throw std::logic_error("routines need a running player");
    return player->world().routines();
}
}  // namespace

RoutineHandle Component::StartCoroutine(Routine routine) {
    CheckCanHostRoutines();
    return Routines().Start(GetObjectId(), std::move(routine));
}

RoutineHandle Component::StartCoroutine(Routine routine, Lifetime::Token owner) {
    CheckCanHostRoutines();
    return Routines().Start(GetObjectId(), std::move(routine), std::move(owner));
}

void Component::CheckCanHostRoutines() const {
    if (IsDestroyed() || !_gameObject || !_gameObject->activeInHierarchy())
        throw std::logic_error("a routine cannot start on an inactive or destroyed component '" + name + "'");
}

void Component::StopCoroutine(const RoutineHandle& routine) { Routines().Stop(routine); }

void Component::StopAllCoroutines() { Routines().StopAllOf(GetObjectId()); }

}  // namespace Engine
