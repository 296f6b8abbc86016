#pragma once

#include <cstdint>

#include "engine/object.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/mesh_effect.hpp"

namespace Framework::UI {

// A marquee: scrolls content that overflows the element's rectangle (vertical content upwards,
// horizontal content leftwards) and back, fading it out towards the edges. Each cycle rests
// `waiting` seconds at the start, moves at `pps` units per second, rests `waiting` seconds at the
// end and jumps back; it runs on game time.
class GraphicScroller : public Engine::MeshEffect {
public:
    enum class Orientation { Vertical = 0, Horizontal = 1 };

    Orientation orientation = Orientation::Vertical;
    float pps = 0.0f;
    float waiting = 0.0f;
    float paddingStart = 0.0f;
    float paddingEnd = 0.0f;
    float alphaBorder = 0.0f;
    // The graphic on the same object (found when not set); its mesh is marked for rebuilding every
    // frame while the content scrolls.
    Engine::Handle<Engine::Graphic> graphic;

    // Measured: half the rectangle's extent and its centre along the scrolling direction, the total
    // travel (-1 until the next rebuild measures it), whether the content overflows, when the
    // current scrolling began (game time) and the seconds of movement and of a whole cycle.
    float half = 0.0f;
    float center = 0.0f;
    float offset = -1.0f;
    bool scrollable = false;
    double time = 0.0;
    float duration = 0.0f;
    float allDuration = 0.0f;

    // Measures the rectangle again and restarts scrolling from the next rebuild of the mesh.
    void Refresh();
    void ModifyMesh(Engine::MeshBuilder& mesh) override;

protected:
    void OnEnable() override;
    void Start() override;
    void Update() override;

private:
    // Measures the content; false when it fits.
    bool MeasureTravel(const Engine::MeshBuilder& mesh);
    float Shift() const;
    std::uint8_t Alpha(float coordinate) const;
};

}  // namespace Framework::UI
