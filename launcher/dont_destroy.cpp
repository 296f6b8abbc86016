/*
 * Hands over the whole game object, not just this component.
 */
#include "launcher/dont_destroy.hpp"

#include "engine/game_object.hpp"

void DontDestroy::Start() { Engine::Object::DontDestroyOnLoad(gameObject()); }
