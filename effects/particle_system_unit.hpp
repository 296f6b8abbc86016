#pragma once

#include <optional>
#include <vector>

#include "effects/unit_list.hpp"
#include "engine/fx/particle_system.hpp"
#include "engine/fx/renderer.hpp"

// The particle emitters of an effect node.
struct ParticleSystemUnit {
    static constexpr std::string_view kMissingEmitter = "特效粒子组件异常";
    static constexpr std::string_view kMissingRenderer = "特效particlesystem异常";
    static constexpr float kPi = 3.1415927f;

    // Built at the first sorting or mirroring: each emitter's renderer and its order at that moment.
    std::optional<UnitList<Engine::ParticleSystemRenderer>> psrs;
    UnitList<Engine::ParticleSystem> pss;
    std::optional<std::vector<int>> defaultSortingOrders;

    void Play();    // each emitter without its children
    void Pause();   // with children
    void Resume();  // with children
    void Seek(float t);
    void Stop();    // without children, clearing the live particles
    // Each renderer's order becomes its recorded default plus `order`.
    void SetSortingOrder(int order);
    // Mirrors the start rotations of the emitters for `facing` 1 (as authored) or -1.
    void SetFacing(int facing);

private:
    void BuildRenderers();
};
