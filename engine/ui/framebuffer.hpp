#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/platform/math_types.hpp"
#include "engine/ui/color.hpp"

namespace Engine {

// An RGBA image of the screen, rows from the top. Drawing takes coordinates from the lower left, as
// screen coordinates are, clips to the image, and blends by the colour's alpha over what is there.
struct Framebuffer {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    Framebuffer(int width, int height, std::uint32_t background = 0x202020FF);
    // Colour as 0xRRGGBBAA over every pixel the rectangle touches.
    void FillRect(float x, float y, float width, float height, std::uint32_t rgba);
    // The triangle's pixels (those whose centre lies inside, an edge shared by two triangles drawn
    // once) in the colours of its corners blended across it, within `clip` (screen pixels).
    void FillTriangle(const std::array<Vector2, 3>& corners, const std::array<Color32, 3>& colors, const Rect& clip);
    // One pixel, its colour's alpha scaled by `coverage` (0..255).
    void Blend(int x, int yFromBottom, Color32 color, unsigned coverage = 255);
    std::uint32_t Pixel(int x, int yFromTop) const;
};

}  // namespace Engine
