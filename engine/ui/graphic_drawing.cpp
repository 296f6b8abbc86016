#include "engine/ui/graphic_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/ui/framebuffer.hpp"
#include "engine/platform/utf8.hpp"
#include "engine/ui/font.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/text.hpp"

namespace Engine {

namespace {

// Maps the graphic's own space (its local rect) onto its screen rect.
struct LocalToScreen {
    float scaleX = 1.0f, scaleY = 1.0f, offsetX = 0.0f, offsetY = 0.0f;

    explicit LocalToScreen(const Graphic& graphic) {
        const Rect local = graphic.localRect();
        const Rect screen = graphic.screenRect();
        if (local.width != 0) scaleX = screen.width / local.width;
        if (local.height != 0) scaleY = screen.height / local.height;
        offsetX = screen.x - local.x * scaleX;
        offsetY = screen.y - local.y * scaleY;
    }
    Vector2 operator()(float x, float y) const { return {offsetX + x * scaleX, offsetY + y * scaleY}; }
    Vector2 operator()(const Vector3& p) const { return (*this)(p.x, p.y); }
};

Rect Bounds(const std::vector<UIVertex>& vertices, std::size_t first, std::size_t count) {
    float x0 = vertices[first].position.x, x1 = x0, y0 = vertices[first].position.y, y1 = y0;
    for (std::size_t i = first + 1; i < first + count; ++i) {
        x0 = std::min(x0, vertices[i].position.x);
        x1 = std::max(x1, vertices[i].position.x);
        y0 = std::min(y0, vertices[i].position.y);
        y1 = std::max(y1, vertices[i].position.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

bool IsControl(char32_t c) { return c < 0x20 || c == 0x7F; }

}  // namespace

void DrawGraphicMesh(Framebuffer& image, const Graphic& graphic) {
    const LocalToScreen map(graphic);
    const auto& vertices = graphic.mesh().vertices();
    const auto& indices = graphic.mesh().indices();
    const Rect whole{0, 0, static_cast<float>(image.width), static_cast<float>(image.height)};
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const UIVertex& a = vertices[indices[t]];
        const UIVertex& b = vertices[indices[t + 1]];
        const UIVertex& c = vertices[indices[t + 2]];
        image.FillTriangle({map(a.position), map(b.position), map(c.position)}, {a.color, b.color, c.color}, whole);
    }
}

void DrawText(Framebuffer& image, const Text& text, Font& font) {
    if (!font.available()) {
        DrawGraphicMesh(image, text);
        return;
    }
    const LocalToScreen map(text);
    const double size = std::abs(double(text.fontSize) * map.scaleY);
    if (!(size >= 1 && size <= 1024)) return;
    const int pixelSize = static_cast<int>(std::lround(size));
    const float baselineDepth = font.BaselineBelowTop(pixelSize);
    const Rect clip = text.screenRect();

    const auto characters = text.CharacterBoxes();
    const auto& vertices = text.mesh().vertices();
    // The mesh's quads, when it still has one per character, carry what mesh effects did to them.
    const bool fromMesh = vertices.size() == characters.size() * 4;
    const float horizontal = HorizontalShare(text.alignment);
    struct Placed {
        char32_t codePoint;
        Rect box;  // on the screen
        Color32 color;
    };
    std::vector<Placed> line;
    for (std::size_t k = 0; k < characters.size();) {
        // A line of the layout: the characters whose boxes are level with its first one (one at
        // least, should the layout be no number).
        line.clear();
        const float lineTop = characters[k].box.yMax();
        for (; k < characters.size() && (line.empty() || characters[k].box.yMax() == lineTop); ++k) {
            Rect box = characters[k].box;
            Color32 color = Color32::From(text.color);
            if (fromMesh) {
                box = Bounds(vertices, k * 4, 4);
                color = vertices[k * 4].color;
            }
            const Vector2 a = map(box.xMin(), box.yMin());
            const Vector2 b = map(box.xMax(), box.yMax());
            const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
            line.push_back({NextUtf8Char(text.text, characters[k].offset).codePoint,
                            {x0, y0, std::max(a.x, b.x) - x0, std::max(a.y, b.y) - y0},
                            color});
        }
        // The glyphs run by the font's advances, which seldom add up to the boxes' width: the run
        // takes the same place between the line's left and right ends as the line in its rect.
        float left = line.front().box.xMin(), right = line.front().box.xMax();
        double run = 0;
        for (const Placed& p : line) {
            left = std::min(left, p.box.xMin());
            right = std::max(right, p.box.xMax());
            if (!IsControl(p.codePoint)) run += font.Glyph(p.codePoint, pixelSize).advance;
        }
        double pen = left + (double(right - left) - run) * horizontal;
        for (const Placed& p : line) {
            if (IsControl(p.codePoint)) continue;
            const GlyphBitmap& glyph = font.Glyph(p.codePoint, pixelSize);
            const double baseline = p.box.yMax() - baselineDepth;
            const double origin = pen;
            pen += glyph.advance;
            // Far off the screen (or not a number): nothing to draw, and no pixel index to round to.
            if (!(std::abs(origin) < 1e7 && std::abs(baseline) < 1e7)) continue;
            const long originX = std::lround(origin) + glyph.left;
            const long topRow = std::lround(baseline) + glyph.top - 1;
            for (int gy = 0; gy < glyph.height; ++gy) {
                const long row = topRow - gy;
                if (row + 0.5 < clip.yMin() || row + 0.5 >= clip.yMax() || row < 0 || row >= image.height) continue;
                for (int gx = 0; gx < glyph.width; ++gx) {
                    const long col = originX + gx;
                    if (col + 0.5 < clip.xMin() || col + 0.5 >= clip.xMax() || col < 0 || col >= image.width) continue;
                    const std::uint8_t coverage = glyph.coverage[static_cast<std::size_t>(gy) * glyph.width + gx];
                    if (coverage) image.Blend(static_cast<int>(col), static_cast<int>(row), p.color, coverage);
                }
            }
        }
    }
}

}  // namespace Engine
