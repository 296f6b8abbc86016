#include "framework/ui/graphic_scroller.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/game_object.hpp"
#include "engine/time.hpp"
#include "framework/ui/element_rect.hpp"

namespace Framework::UI {

void GraphicScroller::OnEnable() { Refresh(); }

void GraphicScroller::Start() { Refresh(); }

void GraphicScroller::Refresh() {
    if (!graphic) graphic = GetComponent<Engine::Graphic>();
    const auto box = ElementRect::Of(*this);
    const bool horizontal = orientation == Orientation::Horizontal;
    half = (horizontal ? box.width() : box.height()) / 2;
    center = horizontal ? box.centerX() : box.centerY();
    offset = -1.0f;
    scrollable = true;
}

void GraphicScroller::Update() {
    if (!scrollable) return;
    if (auto* target = graphic.Get()) target->SetVerticesDirty();
}

bool GraphicScroller::MeasureTravel(const Engine::MeshBuilder& mesh) {
    const auto& vertices = mesh.vertices();
    if (orientation == Orientation::Horizontal) {
        float edge = vertices.front().position.x;
        for (const auto& v : vertices) edge = std::max(edge, v.position.x);
        offset = edge - center - half;  // past the right edge
    } else {
        float edge = vertices.front().position.y;
        for (const auto& v : vertices) edge = std::min(edge, v.position.y);
        offset = center - edge - half;  // below the bottom edge
    }
    // Tested before the padding is added, so padding does not make content scroll that is smaller
    // than the element. An exact fit gives 0 and passes.
    if (offset < 0.0f) {
        scrollable = false;
        return false;
    }
    scrollable = true;
    // An overflow of 30 with paddings 10 and 5 travels 45; at 15 units per second and 1 second of
    // waiting, duration is 3 and allDuration 5.
    offset += paddingStart + paddingEnd;
    time = Engine::Time::time();
    duration = pps > 0.0f ? offset / pps : std::numeric_limits<float>::infinity();  // no speed: never moves
    allDuration = duration + 2 * waiting;
    return true;
}

float GraphicScroller::Shift() const {
    // A cycle or movement of no length (content that just fits, no speed) stays at the start.
    const double cycle = 2.0 * waiting + duration;
    const double t = cycle > 0.0 && std::isfinite(cycle) ? std::fmod(Engine::Time::time() - time, cycle)
                                                          : Engine::Time::time() - time;
    // With those numbers, 12 seconds wrap to t = 2, of which 1 is movement: a third of 45, less
    // paddingStart 10, gives a shift of 5. During the first wait the shift is -10.
    const double moved = std::max(0.0, std::min(static_cast<double>(duration), t - waiting));
    const double progress = duration > 0.0f && std::isfinite(duration) ? moved / duration : 0.0;
    return static_cast<float>(progress * offset) - paddingStart;
}

std::uint8_t GraphicScroller::Alpha(float coordinate) const {
    const float distance = std::fabs(coordinate - center);
    // Without a border the edge is hard, and the division below is avoided.
    if (!(alphaBorder > 0.0f)) return distance <= half ? 255 : 0;
    // For half 50 and a border of 10, a distance of 40 is opaque, 45 gives half alpha, and 50 or
    // more is transparent.
    const float into = std::min(distance + alphaBorder - half, alphaBorder);
    return Engine::Color32::Channel(1.0f - std::max(into, 0.0f) / alphaBorder);
}

void GraphicScroller::ModifyMesh(Engine::MeshBuilder& mesh) {
    if (mesh.vertexCount() == 0) return;
    // Content that fits leaves offset negative and is measured again at each rebuild; once it
    // overflows, the measurement stands until Refresh.
    if (offset < 0.0f && !MeasureTravel(mesh)) return;
    if (!scrollable) return;
    const float shift = Shift();
    const bool horizontal = orientation == Orientation::Horizontal;
    for (int i = 0; i < mesh.vertexCount(); ++i) {
        auto vertex = mesh.ReadVertex(i);
        float& moved = horizontal ? vertex.position.x : vertex.position.y;
        moved += horizontal ? -shift : shift;
        // Replaces the vertex's own alpha instead of scaling it, and uses the position after the
        // shift.
        vertex.color.a = Alpha(moved);
        mesh.SetVertex(i, vertex);
    }
}

}  // namespace Framework::UI
