#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/connection.hpp"
#include "engine/delegate.hpp"

namespace Engine {

// An RGBA image of the screen, rows from the top.
struct Framebuffer {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    Framebuffer(int width, int height, std::uint32_t background = 0x202020FF);
    // Colour as 0xRRGGBBAA; alpha blends over what is there. Coordinates from the lower left, as
    // screen coordinates are; clipped to the image.
    void FillRect(float x, float y, float width, float height, std::uint32_t rgba);
    std::uint32_t Pixel(int x, int yFromTop) const;
};

// The engine's screenshot: a framebuffer of the screen's size showing the UI elements (each visible
// graphic as a box of its colour), then whatever registered painters draw, written as a PNG.
class ScreenCapture {
public:
    // Painters draw in the order they were added, until their connection goes.
    using Painter = Delegate<void(Framebuffer&)>;
    static Connection AddPainter(Painter painter);

    static Framebuffer Render();
    // Writes the PNG atomically; false with a warning on the platform log when it cannot.
    static bool CaptureScreenshot(const std::string& path);
    static std::vector<std::uint8_t> EncodePng(const Framebuffer& image);
};

}  // namespace Engine
