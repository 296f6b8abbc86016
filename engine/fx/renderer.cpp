/*
 * Keeps point times oldest first, dropping expired ones from the front before adding this frame's.
 */
#include "engine/fx/renderer.hpp"

#include "engine/time.hpp"

namespace Engine {

void TrailRenderer::Update() {
    const double now = Time::time();
    while (!_pointTimes.empty() && now - _pointTimes.front() >= time) _pointTimes.pop_front();
    _pointTimes.push_back(now);
}

}  // namespace Engine
