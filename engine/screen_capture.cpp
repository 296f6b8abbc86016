/*
 * Draws a simplified picture of the screen in memory and writes it out as a PNG. A capture fills a
 * framebuffer with the UI's rectangles, lets the registered painters draw over them, then encodes
 * the pixels and hands the bytes to the file layer. The buffer holds RGBA bytes with the top row
 * first, whereas rectangles are placed with y rising from the bottom. Colours travel packed as
 * 0xRRGGBBAA.
 */
#include "engine/screen_capture.hpp"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/callback_list.hpp"
#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/scene.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/world.hpp"
#include "engine/platform/files.hpp"
#include "engine/platform/screen.hpp"

namespace Engine {
namespace {
CallbackList<void(Framebuffer&)>& Painters() {
    static CallbackList<void(Framebuffer&)> painters;
    return painters;
}

// Highest byte first, as PNG requires: 0x01020304 is written as 01 02 03 04.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    // An offset rather than a pointer, since the inserts below may reallocate the buffer. The
    // checksum starts here: it covers type and data but not the length, and the length counts the
    // data alone.
    const std::size_t typeStart = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + typeStart, static_cast<uInt>(out.size() - typeStart));
    PutU32(out, static_cast<std::uint32_t>(crc));
}
}  // namespace

Framebuffer::Framebuffer(int w, int h, std::uint32_t background) : width(w), height(h) {
    if (w <= 0 || h <= 0) throw std::invalid_argument("a framebuffer needs a positive size");
    // Widened before multiplying, so that a large image does not overflow int.
    rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = background >> 24;
        rgba[i + 1] = (background >> 16) & 0xFF;
        rgba[i + 2] = (background >> 8) & 0xFF;
        rgba[i + 3] = background & 0xFF;
    }
}

void Framebuffer::FillRect(float x, float y, float w, float h, std::uint32_t color) {
    // Clipped before the conversion: an edge far off the image (or NaN) does not fit an int.
    const auto edge = [](double v, int limit) {
        return std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    // Rounded outwards, so a partly covered pixel is painted whole: x 1.5 with width 2 spans 1.5
    // to 3.5 and fills columns 1 to 3. A NaN position or size makes the end edge 0, which leaves
    // nothing to draw.
    const int x0 = edge(std::floor(double(x)), width);
    const int x1 = edge(std::ceil(double(x) + w), width);
    const int y0 = edge(std::floor(double(y)), height);
    const int y1 = edge(std::ceil(double(y) + h), height);
    const unsigned alpha = color & 0xFF;
    const unsigned src[3] = {color >> 24, (color >> 16) & 0xFF, (color >> 8) & 0xFF};
    for (int row = y0; row < y1; ++row) {
        // Flips y to the top-first storage: in an image 100 high, y 10 with height 20 covers rows
        // 89 up to 70.
        std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(height - 1 - row) * width + x0) * 4;
        for (int col = x0; col < x1; ++col, p += 4) {
            // Source-over blending in integers, rounded down: 200 at alpha 128 over 100 gives
            // (25600 + 12700) / 255 = 150. Alpha 255 replaces the colour and 0 leaves it as it
            // was.
            for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((src[c] * alpha + p[c] * (255 - alpha)) / 255);
            // Keeps the larger alpha, so drawing a translucent box never makes an opaque pixel
            // translucent.
            p[3] = static_cast<std::uint8_t>(std::max<unsigned>(p[3], alpha));
        }
    }
}

// Counts rows from the top, unlike FillRect: a box at y 0 shows up in row height - 1. Both
// coordinates must lie inside the image.
std::uint32_t Framebuffer::Pixel(int x, int yFromTop) const {
    const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(yFromTop) * width + x) * 4;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

Connection ScreenCapture::AddPainter(Painter painter) { return Painters().Connect(std::move(painter)); }

namespace {
std::uint32_t Packed(const Color& c) {
    // Clamped first, so that an out-of-range channel cannot spill into its neighbour's bits; 0.5
    // becomes 128.
    auto channel = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return (channel(c.r) << 24) | (channel(c.g) << 16) | (channel(c.b) << 8) | channel(c.a);
}

// The UI as boxes: every visible graphic's rectangle in its colour, canvases in drawing order and
// elements in hierarchy order within a canvas.
void DrawUi(Framebuffer& image) {
    auto* player = Player::Current();
    if (!player) return;
    std::vector<std::pair<int, Graphic*>> graphics;
    auto collect = [&](const Scene& scene) {
        for (auto* object : scene.GetAllGameObjects()) {
            if (!object->activeInHierarchy()) continue;
            for (auto* graphic : object->GetComponents<Graphic>()) {
                if (!graphic->enabled() || !graphic->drawsMesh()) continue;
                const Canvas* canvas = graphic->canvas();
                if (canvas && !canvas->enabled()) continue;  // a hidden canvas draws nothing
                // A graphic without a canvas sorts as order 0.
                graphics.emplace_back(canvas ? canvas->sortingOrder : 0, graphic);
            }
        }
    };
    collect(player->world().persistentScene());
    for (auto& scene : player->world().scenes()) collect(*scene);
    // The sort must be stable: graphics of equal order keep the order they were collected in, with
    // the persistent scene's first and so beneath the others. Higher orders are drawn later, on
    // top.
    std::stable_sort(graphics.begin(), graphics.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [order, graphic] : graphics) {
        const Rect box = graphic->screenRect();
        image.FillRect(box.x, box.y, box.width, box.height, Packed(graphic->color));
    }
}
}  // namespace

Framebuffer ScreenCapture::Render() {
    // At least 1 by 1, because the framebuffer's constructor throws on a size of zero.
    Framebuffer image(std::max(1, Screen::width()), std::max(1, Screen::height()));
    DrawUi(image);
    Painters().ForEach([&](const Painter& painter) { painter.InvokeUnchecked(image); });
    return image;
}

std::vector<std::uint8_t> ScreenCapture::EncodePng(const Framebuffer& image) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutU32(header, static_cast<std::uint32_t>(image.width));
    PutU32(header, static_cast<std::uint32_t>(image.height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no filter method, no interlace
    PutChunk(out, "IHDR", header);

    // Each row is preceded by its filter type (0: none).
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    std::vector<std::uint8_t> raw;
    // One extra byte a row for the filter type: a 2 by 2 image takes 2 * (8 + 1) = 18 bytes.
    raw.reserve((stride + 1) * image.height);
    for (int row = 0; row < image.height; ++row) {
        raw.push_back(0);
        raw.insert(raw.end(), image.rgba.begin() + row * stride, image.rgba.begin() + (row + 1) * stride);
    }
    // An upper bound for the buffer; compress2 overwrites it with the size really used, and the
    // resize below cuts off the rest, which must not enter the chunk.
    uLongf compressedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> compressed(compressedSize);
    if (compress2(compressed.data(), &compressedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        throw std::runtime_error("screenshot compression failed");
    compressed.resize(compressedSize);
    PutChunk(out, "IDAT", compressed);
    PutChunk(out, "IEND", {});
    return out;
}

bool ScreenCapture::CaptureScreenshot(const std::string& path) {
    std::string error;
    try {
        // A failed write fills the error text itself, and a standard exception from rendering or
        // encoding supplies it below, so both end in the same warning and false.
        if (Files::WriteAllBytes(path, EncodePng(Render()), &error)) return true;
    } catch (const std::exception& e) {
        error = e.what();
    }
    Debug::LogWarning("screenshot not written to " + path + ": " + error);
    return false;
}

}  // namespace Engine
