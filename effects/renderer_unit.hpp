#pragma once

#include "effects/unit_list.hpp"
#include "engine/fx/renderer.hpp"

// The plain renderers of an effect node. Sorting adds to their current orders, so successive
// writes add up.
struct RendererUnit {
    UnitList<Engine::Renderer> rs;

    void Play() {
        ForEachLive(rs, {}, [](Engine::Renderer& r) { r.SetEnabled(true); });
    }
    void Stop() {
        ForEachLive(rs, {}, [](Engine::Renderer& r) { r.SetEnabled(false); });
    }
    void SetSortingOrder(int order) {
        ForEachLive(rs, {}, [order](Engine::Renderer& r) { r.sortingOrder += order; });
    }
};
