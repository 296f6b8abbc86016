#pragma once

#include "effects/unit_list.hpp"
#include "engine/ui/image.hpp"

// The UI images of an effect node: shown while it plays.
struct ImageUnit {
    static constexpr std::string_view kMissing = "特效image异常";

    UnitList<Engine::Image> images;

    void Play() {
        ForEachLive(images, kMissing, [](Engine::Image& i) { i.SetEnabled(true); });
    }
    void Stop() {
        ForEachLive(images, kMissing, [](Engine::Image& i) { i.SetEnabled(false); });
    }
};
