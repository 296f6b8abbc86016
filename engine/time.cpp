/*
 * Forwards each clock call to the current player and stores nothing itself; without a player the
 * readings fall back to fixed values.
 */
#include "engine/time.hpp"

#include "engine/player.hpp"

namespace Engine {

double Time::time() {
    auto* p = Player::Current();
    return p ? p->time() : 0.0;
}
double Time::unscaledTime() {
    auto* p = Player::Current();
    return p ? p->unscaledTime() : 0.0;
}
double Time::deltaTime() {
    auto* p = Player::Current();
    return p ? p->deltaTime() : 0.0;
}
double Time::unscaledDeltaTime() {
    auto* p = Player::Current();
    return p ? p->unscaledDeltaTime() : 0.0;
}
double Time::timeScale() {
    auto* p = Player::Current();
    // With no player the scale reads 1, so multiplying by it changes nothing.
    return p ? p->timeScale() : 1.0;
}
void Time::SetTimeScale(double scale) {
    // Without a player the new scale is dropped, not kept for a later one.
    if (auto* p = Player::Current()) p->SetTimeScale(scale);
}
long long Time::frameCount() {
    auto* p = Player::Current();
    return p ? p->frameCount() : 0;
}
double Time::realtimeSinceStartup() {
    auto* p = Player::Current();
    return p ? p->RealtimeNow() : 0.0;
}

}  // namespace Engine
