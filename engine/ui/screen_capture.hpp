#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/connection.hpp"
#include "engine/delegate.hpp"
#include "engine/ui/framebuffer.hpp"

namespace Engine {

// The engine's screenshot: a framebuffer of the screen's size showing the UI, then whatever
// registered painters draw, written as a PNG.
//
// The UI is every graphic that is active and enabled and whose canvas (the nearest above it) is
// too, canvases by sorting order (a later one on top), within one order in hierarchy order. A
// graphic marked for rebuilding is rebuilt first. Images and other graphics are drawn from their
// vertex lists in their vertex colours (pictures are not sampled); texts with the UI font (see
// Font::Default), as boxes when there is none.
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
