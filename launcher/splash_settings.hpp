#pragma once

#include <optional>
#include <string>
#include <vector>

// What a build's "splash" section changes in scene 0's splash: the logos, as names of textures of
// the launcher bundle in the order shown, and the fade-in, stay and fade-out times of each logo in
// seconds. What is absent keeps the scene's value.
struct SplashSettings {
    std::optional<std::vector<std::string>> logos{};
    std::optional<float> fadeInDuration{};
    std::optional<float> stayDuration{};
    std::optional<float> fadeOutDuration{};

    // A logo's durations lie within this, so that a typing mistake cannot hold the start for hours.
    static constexpr float kMaxSeconds = 60.0f;
};
