#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Engine {

// A colour with components from 0 to 1.
struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

// A colour with four 8-bit channels, as mesh vertices carry it.
struct Color32 {
    std::uint8_t r = 255;
    std::uint8_t g = 255;
    std::uint8_t b = 255;
    std::uint8_t a = 255;

    // One 0..1 channel as 0..255, rounded to the nearest step and clamped.
    static std::uint8_t Channel(float value) {
        if (!(value > 0.0f)) return 0;  // also NaN
        return static_cast<std::uint8_t>(std::lround(std::min(value, 1.0f) * 255.0f));
    }
    static Color32 From(const Color& c) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }

    friend constexpr bool operator==(const Color32&, const Color32&) = default;
};

}  // namespace Engine
