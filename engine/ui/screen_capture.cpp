/*
 * Draws the current player's UI into a framebuffer, lets the registered painters draw over it, and
 * encodes the result as a PNG. CaptureScreenshot runs the whole path: Render, then EncodePng, then
 * the file write. The painter list is shared by the whole process and belongs to no player, so
 * painters run even when there is no current player and the UI pass draws nothing.
 */
#include "engine/ui/screen_capture.hpp"

#include <zlib.h>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "engine/callback_list.hpp"
#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/scene.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/font.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/graphic_drawing.hpp"
#include "engine/ui/text.hpp"
#include "engine/world.hpp"
#include "engine/platform/files.hpp"
#include "engine/platform/screen.hpp"

namespace Engine {
namespace {
// The list is built on first use, so a painter may be added while other static objects are still
// being set up.
CallbackList<void(Framebuffer&)>& Painters() {
    static CallbackList<void(Framebuffer&)> painters;
    return painters;
}

// Appends the most significant byte first, as PNG stores its integers: 258 becomes 0, 0, 1, 2.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Appends one PNG chunk: length, type, data, checksum. The length counts the data alone, while the
// checksum covers type and data; typeStart is therefore taken after the length has been written.
void PutChunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeStart = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + typeStart, static_cast<uInt>(out.size() - typeStart));
    PutU32(out, static_cast<std::uint32_t>(crc));
}
}  // namespace

Connection ScreenCapture::AddPainter(Painter painter) { return Painters().Connect(std::move(painter)); }

namespace {

// The graphics on the screen in drawing order (see the class comment).
std::vector<Graphic*> GraphicsToDraw(Player& player) {
    std::vector<std::pair<int, Graphic*>> graphics;
    auto collect = [&](const Scene& scene) {
        for (auto* object : scene.GetAllGameObjects()) {
            if (!object->activeInHierarchy()) continue;
            for (auto* graphic : object->GetComponents<Graphic>()) {
                if (!graphic->enabled() || !graphic->drawsMesh()) continue;
                const Canvas* canvas = graphic->canvas();
                if (canvas && canvas->isActiveAndEnabled()) graphics.emplace_back(canvas->sortingOrder, graphic);
            }
        }
    };
    // The persistent scene is collected first, so at an equal sorting order its graphics lie
    // beneath those of the other scenes.
    collect(player.world().persistentScene());
    for (auto& scene : player.world().scenes()) collect(*scene);
    // The sort must be stable, since only the collected order separates graphics of equal sorting
    // order: A, B, C with orders 1, 0, 1 are drawn B, A, C.
    std::stable_sort(graphics.begin(), graphics.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<Graphic*> ordered;
    for (auto& entry : graphics) ordered.push_back(entry.second);
    return ordered;
}

void DrawUi(Framebuffer& image) {
    auto* player = Player::Current();
    if (!player) return;
    for (Graphic* graphic : GraphicsToDraw(*player)) {
        if (graphic->meshOutdated()) graphic->Rebuild();
        if (auto* text = dynamic_cast<Text*>(graphic))
            DrawText(image, *text, Font::Default());
        else
            DrawGraphicMesh(image, *graphic);
    }
}

}  // namespace

Framebuffer ScreenCapture::Render() {
    // At least one pixel each way, because a PNG cannot have a width or height of zero.
    Framebuffer image(std::max(1, Screen::width()), std::max(1, Screen::height()));
    DrawUi(image);
    // A painter that fails fails the picture: half a picture is not one.
    std::exception_ptr failed;
    // The first exception is kept until the walk over the list has ended and is rethrown after it;
    // the painters that follow are skipped.
    Painters().ForEach([&](const Painter& painter) {
        if (failed) return;
        try {
            painter.InvokeUnchecked(image);
        } catch (...) {
            failed = std::current_exception();
        }
    });
    if (failed) std::rethrow_exception(failed);
    return image;
}

// The pixel buffer must hold width * height * 4 bytes, since the rows are copied from it in stored
// order without a check.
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
    // One extra byte per row holds the filter type: a 2 by 2 image has a stride of 8 and takes 18
    // bytes.
    raw.reserve((stride + 1) * image.height);
    for (int row = 0; row < image.height; ++row) {
        raw.push_back(0);
        raw.insert(raw.end(), image.rgba.begin() + row * stride, image.rgba.begin() + (row + 1) * stride);
    }
    // compressBound gives the worst case, so the output fits. compress2 reads compressedSize as
    // the room available and overwrites it with the bytes used, which is why the buffer is cut
    // down afterwards.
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
        // A write that returns false and a thrown std::exception both end at the warning below.
        // Anything else a painter throws passes on to the caller.
        if (Files::WriteAllBytes(path, EncodePng(Render()), &error)) return true;
    } catch (const std::exception& e) {
        error = e.what();
    }
    Debug::LogWarning("screenshot not written to " + path + ": " + error);
    return false;
}

}  // namespace Engine
