/*
 * Swaps a graphic's mesh for a coloured strip with one pair of vertices per alpha key. Measure
 * takes the element's edges and the mesh's bounds and uv range, ModifyMesh places and colours the
 * pairs from them, and BuildIndices joins neighbouring pairs into quads. The vertex order in
 * ModifyMesh and the index pattern in BuildIndices depend on each other and must change together.
 */
#include "framework/ui/gradient.hpp"

#include <algorithm>
#include <utility>

#include "framework/ui/element_rect.hpp"

namespace Framework::UI {

namespace {

// Widens [min, max] to `value`; a value above the maximum never also lowers the minimum.
void Widen(float value, float& max, float& min) {
    if (value > max) max = value;
    else if (value < min) min = value;
}

// Where `value` lies between `from` and `from` + `span`, as a fraction (0 for an empty span).
float Fraction(float value, float from, float span) { return span != 0.0f ? (value - from) / span : 0.0f; }

}  // namespace

void Gradient::Measure(const Engine::MeshBuilder& mesh) {
    const auto box = ElementRect::Of(*this);
    left = box.left();
    right = box.right();
    top = box.top();
    bottom = box.bottom();
    // The bounds start inverted, the minimum at the far edge and the maximum at the near one. For
    // a box from -50 to 50, a vertex at -50 is not above the maximum of -50 and becomes the
    // minimum; one at 50 then becomes the maximum. The uv range starts inverted for the same
    // reason.
    rl = right;
    rr = left;
    rt = bottom;
    rb = top;
    minU = minV = 1.0f;
    maxU = maxV = 0.0f;
    for (const auto& vertex : mesh.vertices()) {
        Widen(vertex.uv0.y, maxV, minV);
        Widen(vertex.uv0.x, maxU, minU);
        Widen(vertex.position.y, rt, rb);
        Widen(vertex.position.x, rr, rl);
    }
    rw = rr - rl;
    rh = rt - rb;
}

void Gradient::ModifyMesh(Engine::MeshBuilder& mesh) {
    if (!gradient || mesh.vertexCount() == 0) return;
    const auto& alphaKeys = gradient->alphaKeys();
    const auto& colorKeys = gradient->colorKeys();
    // Bands 0 and 1 are built unconditionally below, and band 0 reads the first colour key.
    if (alphaKeys.size() < 2 || colorKeys.empty()) return;
    Measure(mesh);

    const int n = static_cast<int>(alphaKeys.size());
    // Supplies the vertex fields that the bands do not set. The empty-mesh check above makes
    // back() valid.
    const Engine::UIVertex model = mesh.vertices().back();
    const bool vertical = orientation == Orientation::Vertical;
    // Band i: its two vertices, left and right of a row (vertical) or top and bottom of a column.
    auto band = [&](int i) {
        // Band 0 takes the first colour key as it is, later bands evaluate the gradient at their
        // alpha key's time. Alpha comes straight from the key in both cases.
        Engine::Color colour = colorKeys.front().color;
        if (i > 0) colour = gradient->Evaluate(alphaKeys[i].time);
        colour.a = alphaKeys[i].alpha;
        Engine::UIVertex first = model, second = model;
        first.color = second.color = Engine::Color32::From(colour);
        if (vertical) {
            // Band 0 sits on the mesh's own edge; the others are placed along the element's
            // rectangle and capped at the mesh. With bottom -50, top 50 and rt 40, time 0.5 gives
            // y 0, and time 1 gives 50, capped to 40.
            const float y = i == 0 ? rb : std::min(rt, bottom + (top - bottom) * alphaKeys[i].time);
            const float v = minV + Fraction(y, rb, rh) * (maxV - minV);
            first.position.x = rl;
            second.position.x = rr;
            first.position.y = second.position.y = y;
            first.uv0 = {minU, v, 0.0f, 0.0f};
            second.uv0 = {maxU, v, 0.0f, 0.0f};
        } else {
            const float x = i == 0 ? rl : std::min(rr, left + (right - left) * alphaKeys[i].time);
            const float u = minU + Fraction(x, rl, rw) * (maxU - minU);
            first.position.x = second.position.x = x;
            first.position.y = rt;
            second.position.y = rb;
            first.uv0 = {u, maxV, 0.0f, 0.0f};
            second.uv0 = {u, minV, 0.0f, 0.0f};
        }
        return std::pair{first, second};
    };

    std::vector<Engine::UIVertex> vertices;
    vertices.reserve(static_cast<std::size_t>(n) * 2);
    const auto [first0, second0] = band(0);
    const auto [first1, second1] = band(1);
    // The first quad is stored going round, so band 1 occupies indices 1 and 2. From band 2 on,
    // band i occupies 2i and 2i + 1.
    vertices.insert(vertices.end(), {first0, first1, second1, second0});
    for (int i = 2; i < n; ++i) {
        const auto [first, second] = band(i);
        vertices.insert(vertices.end(), {first, second});
    }
    std::vector<int> indices;
    BuildIndices(indices, n);
    mesh.Replace(std::move(vertices), std::move(indices));
}

void Gradient::BuildIndices(std::vector<int>& indices, int n) {
    if (n < 2) return;
    indices.insert(indices.end(), {0, 1, 2, 2, 3, 0});
    int quads = 1;
    if (n >= 3) {
        // The second quad needs its own pattern, since it joins band 1 at 1 and 2 to band 2 at 4
        // and 5.
        indices.insert(indices.end(), {1, 4, 5, 5, 2, 1});
        ++quads;
    }
    // From here the pairs are regular: k = 7 gives 4, 6, 7, 7, 5, 4 and joins bands 2 and 3. For n
    // = 4 that is the last of three quads.
    for (int k = 7; quads < n - 1; k += 2, ++quads) indices.insert(indices.end(), {k - 3, k - 1, k, k, k - 2, k - 3});
}

}  // namespace Framework::UI
