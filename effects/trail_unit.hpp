#pragma once

#include "effects/unit_list.hpp"
#include "engine/fx/renderer.hpp"

// The trails of an effect node: each starts afresh when the node plays.
struct TrailUnit {
    static constexpr std::string_view kMissing = "特效TrailRenderer异常";

    UnitList<Engine::TrailRenderer> trails;

    void Play() {
        ForEachLive(trails, kMissing, [](Engine::TrailRenderer& t) {
            t.SetEnabled(true);
            t.Clear();
        });
    }
    void Stop() {
        ForEachLive(trails, kMissing, [](Engine::TrailRenderer& t) { t.SetEnabled(false); });
    }
};
