/*
 * Drives a list of particle emitters and adjusts how they are drawn. Playback calls go straight to
 * each live emitter. Sorting and mirroring first build, once, a list of renderers parallel to the
 * emitters, so an index means the same emitter in `pss`, `psrs` and `defaultSortingOrders`.
 * Sorting works from the recorded defaults, while mirroring changes the current values in place.
 */
#include "effects/particle_system_unit.hpp"

namespace {

using Engine::MinMaxCurve;
using Engine::ParticleSystemCurveMode;

// Applies `f` to a curve that is a constant or a pair of constants; other modes are left alone.
template <class F>
void MapConstants(MinMaxCurve& curve, F&& f) {
    if (curve.mode == ParticleSystemCurveMode::Constant) {
        curve.constant = f(curve.constant);
    } else if (curve.mode == ParticleSystemCurveMode::TwoConstants) {
        curve.constantMin = f(curve.constantMin);
        curve.constantMax = f(curve.constantMax);
    }
}

}  // namespace

void ParticleSystemUnit::Play() {
    ForEachLive(pss, kMissingEmitter, [](Engine::ParticleSystem& ps) { ps.Play(false); });
}

void ParticleSystemUnit::Pause() {
    ForEachLive(pss, kMissingEmitter, [](Engine::ParticleSystem& ps) { ps.Pause(true); });
}

void ParticleSystemUnit::Resume() {
    ForEachLive(pss, kMissingEmitter, [](Engine::ParticleSystem& ps) { ps.Play(true); });
}

void ParticleSystemUnit::Seek(float t) {
    ForEachLive(pss, kMissingEmitter, [t](Engine::ParticleSystem& ps) { ps.SetTime(t); });
}

void ParticleSystemUnit::Stop() {
    ForEachLive(pss, kMissingEmitter, [](Engine::ParticleSystem& ps) {
        ps.Stop(false, Engine::ParticleSystemStopBehavior::StopEmittingAndClear);
    });
}

void ParticleSystemUnit::BuildRenderers() {
    // Built once: a later rebuild would record orders already shifted by SetSortingOrder as the
    // defaults.
    if (psrs) return;
    // One slot for each emitter, including missing ones, whose handle stays empty and whose order
    // stays 0, so that the indexes keep matching.
    psrs.emplace(pss.size());
    defaultSortingOrders.emplace(pss.size(), 0);
    for (std::size_t i = 0; i < pss.size(); ++i) {
        Engine::ParticleSystem* ps = pss[i].Get();
        if (!ps) {
            Framework::Log::D::LogError(std::string(kMissingRenderer));
            continue;
        }
        if (Engine::ParticleSystemRenderer* renderer = ps->renderer()) {
            (*psrs)[i] = renderer;
            (*defaultSortingOrders)[i] = renderer->sortingOrder;
        }
    }
}

void ParticleSystemUnit::SetSortingOrder(int order) {
    BuildRenderers();
    // Measured from the default, so calls do not add up: a default of 3 gives 13 for order 10,
    // then 23 for order 20.
    for (std::size_t i = 0; i < psrs->size(); ++i)
        if (Engine::ParticleSystemRenderer* renderer = (*psrs)[i].Get())
            renderer->sortingOrder = order + (*defaultSortingOrders)[i];
}

// Each call alters the values left by the one before, so calls must alternate between -1 and 1;
// the player ensures this by ignoring an unchanged facing. A start rotation c becomes c + pi for
// -1, and c again for the following 1.
void ParticleSystemUnit::SetFacing(int facing) {
    BuildRenderers();
    const float e = static_cast<float>(facing) * kPi;
    for (std::size_t i = 0; i < pss.size(); ++i) {
        Engine::ParticleSystem* ps = pss[i].Get();
        Engine::ParticleSystemRenderer* renderer = i < psrs->size() ? (*psrs)[i].Get() : nullptr;
        if (!ps || !renderer) continue;
        using Mode = Engine::ParticleSystemRenderMode;
        if (renderer->renderMode == Mode::Stretch) {
            // A sign flip that ignores `facing`; a second call restores the length.
            renderer->lengthScale = -renderer->lengthScale;
            continue;
        }
        if ((renderer->renderMode != Mode::Billboard && renderer->renderMode != Mode::Mesh) ||
            renderer->alignment == Engine::ParticleSystemRenderSpace::Local)
            continue;
        if (ps->startRotation3D) {
            MapConstants(ps->startRotationX, [](float x) { return -x; });
            // For -1 this gives pi - y, and for the following 1 it gives y - 2 pi, the same angle
            // one full turn away.
            MapConstants(ps->startRotationY, [e](float y) { return -y - e; });
            MapConstants(ps->startRotationZ, [e](float z) { return z - e; });
        } else {
            MapConstants(ps->startRotation, [e](float c) { return c - e; });
        }
    }
}
