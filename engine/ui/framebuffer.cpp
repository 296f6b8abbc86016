#include "engine/ui/framebuffer.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Engine {

namespace {

// A pixel index from a coordinate, clipped to 0..limit before the conversion: an edge far off the
// image (or NaN) does not fit an int.
int Edge(double v, int limit) {
    return std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, 0.0, static_cast<double>(limit)));
}

// Twice the signed area of (a, b, p): positive when p lies to the left of a->b.
double Cross(Vector2 a, Vector2 b, double px, double py) {
    return (double(b.x) - a.x) * (py - a.y) - (double(b.y) - a.y) * (px - a.x);
}

// Whether a point exactly on the edge a->b belongs to the triangle (the top-left rule for a
// counter-clockwise triangle): so an edge two triangles share is drawn by one of them.
bool OwnsEdge(Vector2 a, Vector2 b) { return (a.y == b.y && b.x < a.x) || b.y < a.y; }

}  // namespace

Framebuffer::Framebuffer(int w, int h, std::uint32_t background) : width(w), height(h) {
    if (w <= 0 || h <= 0) throw std::invalid_argument("a framebuffer needs a positive size");
    rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = background >> 24;
        rgba[i + 1] = (background >> 16) & 0xFF;
        rgba[i + 2] = (background >> 8) & 0xFF;
        rgba[i + 3] = background & 0xFF;
    }
}

void Framebuffer::Blend(int x, int yFromBottom, Color32 color, unsigned coverage) {
    if (x < 0 || x >= width || yFromBottom < 0 || yFromBottom >= height) return;
    const unsigned alpha = color.a * std::min(coverage, 255u) / 255;
    if (alpha == 0) return;
    std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(height - 1 - yFromBottom) * width + x) * 4;
    const unsigned src[3] = {color.r, color.g, color.b};
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((src[c] * alpha + p[c] * (255 - alpha)) / 255);
    p[3] = static_cast<std::uint8_t>(std::max<unsigned>(p[3], alpha));
}

void Framebuffer::FillRect(float x, float y, float w, float h, std::uint32_t color) {
    const int x0 = Edge(std::floor(double(x)), width);
    const int x1 = Edge(std::ceil(double(x) + w), width);
    const int y0 = Edge(std::floor(double(y)), height);
    const int y1 = Edge(std::ceil(double(y) + h), height);
    const Color32 c{static_cast<std::uint8_t>(color >> 24), static_cast<std::uint8_t>((color >> 16) & 0xFF),
                    static_cast<std::uint8_t>((color >> 8) & 0xFF), static_cast<std::uint8_t>(color & 0xFF)};
    for (int row = y0; row < y1; ++row)
        for (int col = x0; col < x1; ++col) Blend(col, row, c);
}

void Framebuffer::FillTriangle(const std::array<Vector2, 3>& corners, const std::array<Color32, 3>& colors,
                               const Rect& clip) {
    std::array<Vector2, 3> p = corners;
    std::array<Color32, 3> c = colors;
    double area = Cross(p[0], p[1], p[2].x, p[2].y);
    if (!(std::abs(area) > 0)) return;  // empty, or not a number
    if (area < 0) {
        std::swap(p[1], p[2]);
        std::swap(c[1], c[2]);
        area = -area;
    }
    const auto lowest = [](float a, float b, float d) { return std::min({double(a), double(b), double(d)}); };
    const auto highest = [](float a, float b, float d) { return std::max({double(a), double(b), double(d)}); };
    const int x0 = Edge(std::floor(std::max(lowest(p[0].x, p[1].x, p[2].x), double(clip.xMin()))), width);
    const int x1 = Edge(std::ceil(std::min(highest(p[0].x, p[1].x, p[2].x), double(clip.xMax()))), width);
    const int y0 = Edge(std::floor(std::max(lowest(p[0].y, p[1].y, p[2].y), double(clip.yMin()))), height);
    const int y1 = Edge(std::ceil(std::min(highest(p[0].y, p[1].y, p[2].y), double(clip.yMax()))), height);
    const bool owns[3] = {OwnsEdge(p[1], p[2]), OwnsEdge(p[2], p[0]), OwnsEdge(p[0], p[1])};
    const bool uniform = c[0] == c[1] && c[1] == c[2];
    for (int row = y0; row < y1; ++row) {
        const double py = row + 0.5;
        if (py < clip.yMin() || py >= clip.yMax()) continue;
        for (int col = x0; col < x1; ++col) {
            const double px = col + 0.5;
            if (px < clip.xMin() || px >= clip.xMax()) continue;
            // w[i]: the weight of corner i, from the edge opposite it (computed afresh for each
            // pixel, so that a pixel on a shared edge is decided the same way by both triangles).
            const double w[3] = {Cross(p[1], p[2], px, py), Cross(p[2], p[0], px, py), Cross(p[0], p[1], px, py)};
            bool inside = true;
            for (int i = 0; i < 3 && inside; ++i) inside = w[i] > 0 || (w[i] == 0 && owns[i]);
            if (!inside) continue;
            if (uniform) {
                Blend(col, row, c[0]);
                continue;
            }
            const auto mix = [&](auto channel) {
                const double v = (w[0] * channel(c[0]) + w[1] * channel(c[1]) + w[2] * channel(c[2])) / area;
                return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            };
            Blend(col, row,
                  {mix([](Color32 k) { return k.r; }), mix([](Color32 k) { return k.g; }),
                   mix([](Color32 k) { return k.b; }), mix([](Color32 k) { return k.a; })});
        }
    }
}

std::uint32_t Framebuffer::Pixel(int x, int yFromTop) const {
    const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(yFromTop) * width + x) * 4;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

}  // namespace Engine
