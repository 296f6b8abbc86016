/*
 * Checks what the gradient, scroller, visible-area and UV-flip effects do to a graphic's mesh,
 * down to single positions, texture coordinates, colours and indices. The usual path is to build
 * an element with a known rect, add an effect, rebuild the graphic or run a frame, and compare the
 * resulting vertices with numbers worked out by hand. Other tests hand a mesh straight to
 * ModifyMesh. Timed behaviour relies on the fixture's manually driven player, so scroll positions
 * can be compared frame by frame. The last test creates the effects by type name from JSON fields.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/bundle/component_types.hpp"
#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/time.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text.hpp"
#include "framework/ui/gradient.hpp"
#include "framework/ui/graphic_scroller.hpp"
#include "framework/ui/mesh_effect_types.hpp"
#include "framework/ui/uv_flip.hpp"
#include "framework/ui/visible_area.hpp"

namespace {

using namespace Engine;
using namespace Framework::UI;

// An expected vertex: position, uv0 and colour.
struct Expected {
    // The first two components of uv0; its z and w are not compared here.
    float x, y, u, v;
    Color32 color;
};

// Compares vertices in mesh order, so the order an effect emits them in is part of what is tested.
// A differing count ends this helper before the loop could index past expected, but the calling
// test carries on, because a fatal assertion returns from its own function only.
void ExpectVertices(const MeshBuilder& mesh, const std::vector<Expected>& expected) {
    ASSERT_EQ(mesh.vertexCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < mesh.vertexCount(); ++i) {
        const auto vertex = mesh.ReadVertex(i);
        const auto& want = expected[static_cast<std::size_t>(i)];
        EXPECT_FLOAT_EQ(vertex.position.x, want.x) << "vertex " << i;
        EXPECT_FLOAT_EQ(vertex.position.y, want.y) << "vertex " << i;
        EXPECT_FLOAT_EQ(vertex.uv0.x, want.u) << "vertex " << i;
        EXPECT_FLOAT_EQ(vertex.uv0.y, want.v) << "vertex " << i;
        EXPECT_EQ(vertex.color, want.color) << "vertex " << i;
    }
}

// A mesh of single vertices at the given points, in opaque white.
MeshBuilder Points(const std::vector<Vector2>& points) {
    // No indices are added, which is enough for effects that are handed a mesh directly and judged
    // by their vertices. The colour is left at the vertex default, and the fading test depends on
    // that being opaque white.
    MeshBuilder mesh;
    for (auto p : points) {
        UIVertex vertex;
        vertex.position = {p.x, p.y, 0.0f};
        mesh.AddVertex(vertex);
    }
    return mesh;
}

// Gives each test its own player, declared as a member so that it exists before a test body
// creates objects and outlives that body.
class MeshEffectsTest : public ::testing::Test {
protected:
    // Half a second has an exact binary form, so adding up frames brings no rounding error and the
    // scroller test can compare elapsed times by equality.
    Player player{PlayerOptions{.clock = ClockKind::Manual, .manualFrameSeconds = 0.5}};

    // An element with a RectTransform of `size` whose pivot and lower anchor are both `anchor`.
    template <class G>
    G* Element(Vector2 size, Vector2 anchor = {0.5f, 0.5f}) {
        // The object has no parent, so its rect follows from sizeDelta and the pivot: 100 x 20
        // with a centred pivot spans -50..50 by -10..10. The transform is filled in before G is
        // added, so G finds the final size from the moment it exists.
        auto* object = GameObject::Create("element");
        auto* transform = object->AddComponent<RectTransform>();
        transform->sizeDelta = size;
        transform->anchorMin = transform->pivot = anchor;
        return object->AddComponent<G>();
    }
    // An element stretched over a 400 x 200 frame under a canvas (anchors at the frame's corners,
    // sizeDelta 0, pivot in the middle): laid out, its rect spans -200..200 by -100..100.
    template <class G>
    G* Stretched() {
        // Three levels are needed: the canvas on top, a frame of fixed size, and the element whose
        // anchors take their spread from that frame. Since sizeDelta is 0 x 0, an effect that read
        // it in place of the laid-out rect would measure nothing.
        auto* canvas = GameObject::Create("canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        auto* frame = GameObject::Create("frame", canvas);
        frame->AddComponent<RectTransform>()->sizeDelta = {400, 200};
        auto* object = GameObject::Create("element", frame);
        auto* transform = object->AddComponent<RectTransform>();
        transform->anchorMin = {0, 0};
        transform->anchorMax = {1, 1};
        transform->sizeDelta = {};
        return object->AddComponent<G>();
    }
};

// Shared by the gradient tests as the colour of a key at full red and full alpha.
constexpr Color32 kRed{255, 0, 0, 255};

// The rect runs from y = -50 to 50, so alpha keys at 0, 0.5 and 1 give rows at -50, 0 and 50. No
// colour key sits at 0.5: the middle row is a blend of red and blue, 0.5 x 255 = 127.5, which
// rounds to 128, and its alpha of 0.5 rounds the same way. The first band has four vertices of its
// own, and the next adds two and reuses 1 and 2 as its lower edge.
TEST_F(MeshEffectsTest, VerticalGradientIsARowPerAlphaKey) {
    auto* image = Element<Image>({200, 100});
    auto* gradient = image->gameObject()->AddComponent<Gradient>();
    gradient->gradient = ColorGradient({{{1, 0, 0, 1}, 0.0f}, {{0, 0, 1, 1}, 1.0f}},
                                       {{1.0f, 0.0f}, {0.5f, 0.5f}, {0.0f, 1.0f}});
    image->Rebuild();
    ExpectVertices(image->mesh(), {{-100, -50, 0, 0, kRed},
                                   {-100, 0, 0, 0.5f, {128, 0, 128, 128}},
                                   {100, 0, 1, 0.5f, {128, 0, 128, 128}},
                                   {100, -50, 1, 0, kRed},
                                   {-100, 50, 0, 1, {0, 0, 255, 0}},
                                   {100, 50, 1, 1, {0, 0, 255, 0}}});
    EXPECT_EQ(image->mesh().indices(), (std::vector<int>{0, 1, 2, 2, 3, 0, 1, 4, 5, 5, 2, 1}));
    EXPECT_FLOAT_EQ(gradient->rh, 100);
}

// A last key before 1 ends the strip early, measured from the element's bottom edge.
TEST_F(MeshEffectsTest, GradientEndsAtTheLastKeysTime) {
    // The pivot at the bottom middle puts the rect at y = 0..100, so the key at 0.8 lands on y =
    // 80 with v = 0.8.
    auto* image = Element<Image>({100, 100}, {0.5f, 0.0f});
    auto* gradient = image->gameObject()->AddComponent<Gradient>();
    // A lone colour key is enough, and its red holds over the whole strip. The two alpha keys are
    // what make the single band.
    gradient->gradient = ColorGradient({{{1, 0, 0, 1}, 0.0f}}, {{1.0f, 0.0f}, {1.0f, 0.8f}});
    image->Rebuild();
    ExpectVertices(image->mesh(),
                   {{-50, 0, 0, 0, kRed}, {-50, 80, 0, 0.8f, kRed}, {50, 80, 1, 0.8f, kRed}, {50, 0, 1, 0, kRed}});
    EXPECT_EQ(image->mesh().triangleCount(), 2);
}

// Columns stand at x = -50 + 100 x time, so 0.25 gives -25 and 0.5 gives 0. Here each column lists
// its upper vertex before its lower one in the vertices added after the first quad. The alphas are
// the key values times 255: 0.6 gives 153 and 0.2 gives 51.
TEST_F(MeshEffectsTest, HorizontalGradientIsAColumnPerAlphaKey) {
    auto* image = Element<Image>({100, 40});
    auto* gradient = image->gameObject()->AddComponent<Gradient>();
    gradient->orientation = Gradient::Orientation::Horizontal;
    gradient->gradient = ColorGradient({{{1, 1, 1, 1}, 0.0f}},
                                       {{1.0f, 0.0f}, {0.6f, 0.25f}, {0.2f, 0.5f}, {0.0f, 1.0f}});
    image->Rebuild();
    const Color32 a255{255, 255, 255, 255}, a153{255, 255, 255, 153}, a51{255, 255, 255, 51}, a0{255, 255, 255, 0};
    ExpectVertices(image->mesh(), {{-50, 20, 0, 1, a255},
                                   {-25, 20, 0.25f, 1, a153},
                                   {-25, -20, 0.25f, 0, a153},
                                   {-50, -20, 0, 0, a255},
                                   {0, 20, 0.5f, 1, a51},
                                   {0, -20, 0.5f, 0, a51},
                                   {50, 20, 1, 1, a0},
                                   {50, -20, 1, 0, a0}});
    // The third band starts from vertices 4 and 5, the edge the second band added, and not from 1
    // and 2 again.
    EXPECT_EQ(image->mesh().indices(),
              (std::vector<int>{0, 1, 2, 2, 3, 0, 1, 4, 5, 5, 2, 1, 4, 6, 7, 7, 5, 4}));
}

// A count of n keys yields n - 1 quads of six indices over 2n vertices, so 5 keys give 24 indices
// reaching vertex 9. The first two quads share the edge 1-2. From the third on, the shared edge is
// the pair added last: 4-5, then 6-7.
TEST_F(MeshEffectsTest, GradientIndicesChainOneQuadPerBand) {
    struct Case {
        int n;
        std::vector<int> indices;
    };
    const Case cases[] = {
        {2, {0, 1, 2, 2, 3, 0}},
        {3, {0, 1, 2, 2, 3, 0, 1, 4, 5, 5, 2, 1}},
        {5, {0, 1, 2, 2, 3, 0, 1, 4, 5, 5, 2, 1, 4, 6, 7, 7, 5, 4, 6, 8, 9, 9, 7, 6}},
    };
    for (const auto& c : cases) {
        // A new vector for each case, so no case starts with indices left by the one before.
        std::vector<int> indices;
        Gradient::BuildIndices(indices, c.n);
        EXPECT_EQ(indices, c.indices) << c.n;
    }
}

TEST_F(MeshEffectsTest, GradientWithoutUsableKeysLeavesTheMesh) {
    auto* image = Element<Image>({100, 100});
    auto* gradient = image->gameObject()->AddComponent<Gradient>();
    image->Rebuild();
    // Declared with plain auto, this is a copy, so the later rebuilds cannot change the baseline.
    // It is taken with the component already attached but no gradient assigned yet.
    const auto plain = image->mesh().vertices();
    // A band needs two alpha keys to lie between. With one there is nothing to draw, and the
    // graphic's own mesh has to survive instead of being replaced by an empty one.
    gradient->gradient = ColorGradient({{{1, 0, 0, 1}, 0.0f}}, {{1.0f, 0.0f}});  // one alpha key
    image->Rebuild();
    EXPECT_EQ(image->mesh().vertices(), plain);
    gradient->gradient.reset();
    image->Rebuild();
    EXPECT_EQ(image->mesh().vertices(), plain);
}

// 14 characters 10 wide from x = -50 end at 90: 40 past the right edge of a 100 wide centred rect.
// At 20 units per second with a second of rest at each end a cycle is 4 seconds.
TEST_F(MeshEffectsTest, ScrollerRestsMovesRestsAndStartsAgain) {
    // At font size 20 each of these letters is 10 wide, so the text is 140 wide in a rect of 100.
    // That leaves 40 to travel, 40 / 20 = 2 seconds of movement, and 1 + 2 + 1 = 4 seconds for a
    // cycle.
    auto* text = Element<Text>({100, 20});
    text->fontSize = 20;
    text->text = "ABCDEFGHIJKLMN";
    auto* scroller = text->gameObject()->AddComponent<GraphicScroller>();
    scroller->orientation = GraphicScroller::Orientation::Horizontal;
    scroller->pps = 20;
    scroller->waiting = 1;
    scroller->alphaBorder = 10;
    player.RunFrame();  // starts, marks the text, which measures as it rebuilds
    ASSERT_TRUE(scroller->scrollable);
    EXPECT_FLOAT_EQ(scroller->offset, 40);
    EXPECT_FLOAT_EQ(scroller->duration, 2);
    EXPECT_FLOAT_EQ(scroller->allDuration, 4);

    struct Step {
        double since;
        float firstX;
    };
    // The first vertex begins at the rect's left edge, -50. It rests for the first second, then
    // moves 10 to the left per half-second frame until -90, rests there, and at 4 jumps back to
    // -50. The rows from 4 to 5.5 repeat those from 0 to 1.5.
    const Step steps[] = {{0, -50},   {0.5, -50}, {1, -50},   {1.5, -60}, {2, -70},   {2.5, -80},
                          {3, -90},   {3.5, -90}, {4, -50},   {4.5, -50}, {5, -50},   {5.5, -60}};
    for (const auto& step : steps) {
        // The elapsed time goes on to 5.5 without a restart at 4, so the scroller's stored time
        // stays at the first start and the cycle comes from wrapping the difference.
        ASSERT_DOUBLE_EQ(Time::time() - scroller->time, step.since);
        EXPECT_FLOAT_EQ(text->mesh().ReadVertex(0).position.x, step.firstX) << step.since;
        // Moves the clock on by half a second for the next row, and the text is rebuilt by the
        // frame itself; the test makes no Rebuild call here.
        player.RunFrame();
    }

    // Game time stands still while paused, and so does the content.
    const float paused = text->mesh().ReadVertex(0).position.x;
    // The loop ended with one more frame, so 6 seconds have passed: 2 seconds into the second
    // cycle, at x = -70 in the middle of the movement. A clock that still ran would therefore show
    // within these three frames.
    Time::SetTimeScale(0);
    player.RunFrames(3);
    EXPECT_FLOAT_EQ(text->mesh().ReadVertex(0).position.x, paused);
    // The scale belongs to Time and not to the scroller, so it is put back before the test ends.
    Time::SetTimeScale(1);
}

// The three anchors place the same 100 wide rect at -50..50, 0..100 and -100..0. Whether content
// fits must be judged against those edges: text at 0..80 fits the second rect although it reaches
// past x = 50.
TEST_F(MeshEffectsTest, ScrollerLeavesContentThatFits) {
    struct Case {
        Vector2 anchor;
        const char* text;
    };
    // Each text is 80 wide from the rect's left edge.
    const Case cases[] = {{{0.5f, 0.5f}, "ABCDEFGH"}, {{0.0f, 0.5f}, "ABCDEFGH"}, {{1.0f, 0.0f}, "更新中心"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.anchor.x);
        auto* text = Element<Text>({100, 20}, c.anchor);
        text->fontSize = 20;
        text->text = c.text;
        text->Rebuild();
        // Copied before the scroller is added, so the comparison is with a mesh no effect has
        // touched. Equal vertices also mean no fading at the edges.
        const auto plain = text->mesh().vertices();
        auto* scroller = text->gameObject()->AddComponent<GraphicScroller>();
        scroller->orientation = GraphicScroller::Orientation::Horizontal;
        scroller->pps = 20;
        scroller->alphaBorder = 10;
        player.RunFrame();
        EXPECT_FALSE(scroller->scrollable);
        EXPECT_EQ(text->mesh().vertices(), plain);
        // A scroller with nothing to scroll must not mark its text for rebuilding on later frames,
        // or static labels would cost a rebuild per frame.
        for (int frame = 0; frame < 3; ++frame) {
            player.RunFrame();
            EXPECT_FALSE(text->verticesDirty());
        }
    }
}

// Vertical content overflowing 20 below a rect 20 high, 5 of padding at each end: 30 of travel,
// moving upwards for 3 seconds at 10 per second, without rests. (The scroller's object has no graphic:
// the test hands it meshes itself.)
TEST_F(MeshEffectsTest, VerticalScrollerMovesUpFromBelowThePaddingStart) {
    // The orientation is not set, so this test also depends on vertical being the default. The
    // travel is 20 + 5 + 5 = 30, and 30 / 10 gives 3 seconds.
    auto* scroller = Element<GraphicScroller>({100, 20});
    scroller->pps = 10;
    scroller->paddingStart = 5;
    scroller->paddingEnd = 5;
    scroller->alphaBorder = 5;
    player.RunFrame();  // started
    // The content spans -30..10 in a rect of -10..10. Its top is level with the rect's top, and
    // paddingStart lowers the whole by 5, which takes the first vertex from -30 to -35.
    auto first = Points({{0, -30}, {0, 10}});
    scroller->ModifyMesh(first);
    EXPECT_FLOAT_EQ(scroller->offset, 30);
    EXPECT_FLOAT_EQ(scroller->duration, 3);
    EXPECT_FLOAT_EQ(first.ReadVertex(0).position.y, -35);
    player.Advance(1.5);
    // ModifyMesh changes vertices in place, so a second call needs an unmoved mesh. After 1.5
    // seconds the content has risen 15: -35 + 15 = -20 for the first vertex and 5 + 15 = 20 for
    // the second.
    auto later = Points({{0, -30}, {0, 10}});
    scroller->ModifyMesh(later);
    EXPECT_FLOAT_EQ(later.ReadVertex(0).position.y, -20);
    EXPECT_FLOAT_EQ(later.ReadVertex(1).position.y, 20);
}

// Opaque within half - alphaBorder of the centre, falling linearly to 0 at half, 0 beyond.
TEST_F(MeshEffectsTest, ScrollerFadesTowardsTheEdges) {
    // With a width of 100, half is 50 and the fade starts at 40. At x = 45 half of the border
    // remains, (50 - 45) / 10 = 0.5, which makes 127.5 and rounds to 128. The second of waiting
    // keeps the points where they were put, so the expected alphas can be read off the input.
    auto* scroller = Element<GraphicScroller>({100, 20});
    scroller->orientation = GraphicScroller::Orientation::Horizontal;
    scroller->pps = 10;
    scroller->waiting = 1;
    scroller->alphaBorder = 10;
    player.RunFrame();
    auto mesh = Points({{0, 0}, {40, 0}, {45, 0}, {-45, 0}, {50, 0}, {60, 0}});
    scroller->ModifyMesh(mesh);  // 10 past the right edge: scrolls, resting at the start
    ASSERT_TRUE(scroller->scrollable);
    const std::uint8_t expected[] = {255, 255, 128, 128, 0, 0};
    for (int i = 0; i < mesh.vertexCount(); ++i) {
        EXPECT_EQ(mesh.ReadVertex(i).color.a, expected[i]) << "x = " << mesh.ReadVertex(i).position.x;
        // Fading touches alpha and leaves the colour channels as they were.
        EXPECT_EQ(mesh.ReadVertex(i).color.r, 255);
    }
}

// Content that exactly fills the rect has no travel, and no speed means no movement: either way the
// content stays at the start instead of taking undefined positions.
TEST_F(MeshEffectsTest, ScrollerWithoutTravelOrSpeedStaysAtTheStart) {
    struct Case {
        float pps, right, paddingStart, firstX;  // right: the content's right edge in a 100 wide centred rect
    };
    // The first case has no travel and no rests, so a cycle lasts 0 seconds and wrapping time by
    // it would give NaN. The second has travel but a speed of 0, which would make the duration
    // infinite. Its first vertex rests at -50 + 2 = -48, as the starting padding still applies.
    for (const Case c : {Case{10, 50, 0, -50}, Case{0, 80, 2, -48}}) {
        SCOPED_TRACE(c.pps);
        auto* scroller = Element<GraphicScroller>({100, 20});
        scroller->orientation = GraphicScroller::Orientation::Horizontal;
        scroller->pps = c.pps;
        scroller->paddingStart = c.paddingStart;
        scroller->alphaBorder = 10;
        player.RunFrame();
        for (int rebuild = 0; rebuild < 2; ++rebuild) {
            auto mesh = Points({{-50, 0}, {c.right, 0}});
            scroller->ModifyMesh(mesh);
            // Content exactly as wide as the rect counts as scrollable, unlike the narrower texts
            // above, so this path has to cope with a travel of 0.
            ASSERT_TRUE(scroller->scrollable);
            EXPECT_FLOAT_EQ(mesh.ReadVertex(0).position.x, c.firstX);
            // Long enough to shift the content by 12.5 at 10 per second, so the second rebuild
            // would reveal movement.
            player.Advance(1.25);
        }
    }
}

// The margin on each side is half the difference: (100 - 80) / 2 = 10 and (60 - 40) / 2 = 10. The
// image's corners move inwards by it, from (-50, -30) to (-40, -20). Sixteen transparent vertices
// follow, so the mesh still covers the full 100 x 60. The upper and lower bands are as wide as the
// visible area, and the side bands have the full height and take the corners.
TEST_F(MeshEffectsTest, VisibleAreaShrinksTheGraphicAndFillsTheMargin) {
    auto* image = Element<Image>({100, 60});
    auto* area = image->gameObject()->AddComponent<VisibleArea>();
    area->width = 80;
    area->height = 40;
    // Width and height were set after the component had been added, so it is switched off and on
    // to measure with the new values.
    area->SetEnabled(false);
    area->SetEnabled(true);  // measures when enabled
    EXPECT_FLOAT_EQ(area->paddingHorizontal, 10);
    EXPECT_FLOAT_EQ(area->paddingVertical, 10);
    image->Rebuild();
    const Color32 white{255, 255, 255, 255}, clear{255, 255, 255, 0};
    ExpectVertices(image->mesh(), {// the image
                                   {-40, -20, 0, 0, white}, {-40, 20, 0, 1, white}, {40, 20, 1, 1, white}, {40, -20, 1, 0, white},
                                   // bottom, top, left and right bands (uv0 of the last vertex)
                                   {-40, -30, 1, 0, clear}, {-40, -20, 1, 0, clear}, {40, -20, 1, 0, clear}, {40, -30, 1, 0, clear},
                                   {-40, 20, 1, 0, clear}, {-40, 30, 1, 0, clear}, {40, 30, 1, 0, clear}, {40, 20, 1, 0, clear},
                                   {-50, -30, 1, 0, clear}, {-50, 30, 1, 0, clear}, {-40, 30, 1, 0, clear}, {-40, -30, 1, 0, clear},
                                   {40, -30, 1, 0, clear}, {40, 30, 1, 0, clear}, {50, 30, 1, 0, clear}, {50, -30, 1, 0, clear}});
    std::vector<int> indices{0, 1, 2, 2, 3, 0};
    // Each band is a quad with four vertices of its own. Nothing is shared with the image or
    // between bands, because their colours differ from the image's at the same positions.
    for (int band = 4; band < 20; band += 4) indices.insert(indices.end(), {band, band + 1, band + 2, band + 2, band + 3, band});
    EXPECT_EQ(image->mesh().indices(), indices);

    // A coordinate of exactly 0 stays where it is.
    auto points = Points({{0, 25}, {-5, 0}});
    // The shift depends on the sign of the coordinate and is not stopped at the centre: 25 becomes
    // 15, while -5 becomes -5 + 10 = 5.
    area->ModifyMesh(points);
    EXPECT_EQ(points.ReadVertex(0).position, (Vector3{0, 15, 0}));
    EXPECT_EQ(points.ReadVertex(1).position, (Vector3{5, 0, 0}));
}

// With a margin of 0 the bands are still appended, so the mesh has 4 + 16 = 20 vertices. They have
// no area and draw nothing.
TEST_F(MeshEffectsTest, VisibleAreaOfTheWholeRectLeavesTheGraphic) {
    auto* image = Element<Image>({100, 60});
    image->Rebuild();
    const auto plain = image->mesh().vertices();
    auto* area = image->gameObject()->AddComponent<VisibleArea>();
    area->width = 100;
    area->height = 60;
    area->SetEnabled(false);
    area->SetEnabled(true);
    image->Rebuild();
    const auto& vertices = image->mesh().vertices();
    ASSERT_EQ(vertices.size(), 20u);
    EXPECT_EQ(std::vector<UIVertex>(vertices.begin(), vertices.begin() + 4), plain);
    for (std::size_t band = 4; band < 20; band += 4) {
        float area2 = 0;  // the shoelace sum: twice the band's area
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& a = vertices[band + i].position;
            // The modulo closes the outline by pairing the band's last vertex with its first.
            const auto& b = vertices[band + (i + 1) % 4].position;
            area2 += a.x * b.y - b.x * a.y;
        }
        EXPECT_FLOAT_EQ(area2, 0) << "band at " << band;
    }
}

// A stretched element's authored sizeDelta is 0 x 0: every effect measures its laid-out rect.
TEST_F(MeshEffectsTest, EffectsOnAStretchedElementMeasureItsLaidOutRect) {
    auto* image = Stretched<Image>();
    auto* gradient = image->gameObject()->AddComponent<Gradient>();
    gradient->gradient = ColorGradient({{{1, 1, 1, 1}, 0.0f}}, {{1.0f, 0.0f}, {1.0f, 0.5f}, {1.0f, 1.0f}});
    image->Rebuild();
    std::vector<float> rows;
    // The rows follow the gradient's vertex order, with the first quad going up the left side and
    // down the right: -100, 0, 0, -100, and then the two vertices of the upper row at 100.
    for (const auto& vertex : image->mesh().vertices()) rows.push_back(vertex.position.y);
    EXPECT_EQ(rows, (std::vector<float>{-100, 0, 0, -100, 100, 100}));

    // A second canvas and element, so the gradient above has no part in these measurements. The
    // margins are (400 - 300) / 2 = 50 and (200 - 100) / 2 = 50.
    auto* area = Stretched<Image>()->gameObject()->AddComponent<VisibleArea>();
    area->width = 300;
    area->height = 100;
    area->SetEnabled(false);
    area->SetEnabled(true);
    EXPECT_FLOAT_EQ(area->paddingHorizontal, 50);
    EXPECT_FLOAT_EQ(area->paddingVertical, 50);
    EXPECT_FLOAT_EQ(area->left, -200);
    EXPECT_FLOAT_EQ(area->top, 100);

    // 80 wide from the left edge of a 400 wide rect: it fits, and stays as it is, opaque.
    auto* text = Stretched<Text>();
    text->fontSize = 20;
    text->text = "ABCDEFGH";
    text->Rebuild();
    const auto plain = text->mesh().vertices();
    // Comparing two empty meshes would pass without proving anything.
    ASSERT_FALSE(plain.empty());
    auto* scroller = text->gameObject()->AddComponent<GraphicScroller>();
    scroller->orientation = GraphicScroller::Orientation::Horizontal;
    scroller->pps = 20;
    scroller->alphaBorder = 10;
    player.RunFrame();
    // Half of the laid-out width of 400. Measured from the authored sizeDelta it would be 0, and
    // the text would seem to overflow.
    EXPECT_FLOAT_EQ(scroller->half, 200);
    EXPECT_FALSE(scroller->scrollable);
    EXPECT_EQ(text->mesh().vertices(), plain);
}

TEST_F(MeshEffectsTest, UVFlipMirrorsTheFirstCoordinate) {
    auto* raw = Element<RawImage>({10, 10});
    // The texture part starts at 0.25 and is 0.5 wide, so u is 0.25 on the left and 0.75 on the
    // right. Mirrored as 1 - u, the two sides swap values.
    raw->uvRect = {0.25f, 0, 0.5f, 1};
    raw->Rebuild();
    const auto plain = raw->mesh().vertices();
    raw->gameObject()->AddComponent<UVFlip>();
    raw->Rebuild();
    const std::vector<float> flipped{0.75f, 0.75f, 0.25f, 0.25f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(raw->mesh().ReadVertex(i).uv0.x, flipped[static_cast<std::size_t>(i)]);

    // Works on a copy of the flipped mesh. A second flip gives 1 - (1 - u) = u, exact for these
    // values, and must restore the baseline. The effect is a bare temporary here, as flipping
    // needs no game object.
    auto twice = raw->mesh();
    UVFlip{}.ModifyMesh(twice);
    EXPECT_EQ(twice.vertices(), plain);

    // uv0 z and w are cleared.
    auto extra = Points({{0, 0}});
    auto vertex = extra.ReadVertex(0);
    vertex.uv0 = {0.1f, 0.2f, 0.3f, 0.4f};
    // ReadVertex hands out a copy, so the changed vertex has to be written back.
    extra.SetVertex(0, vertex);
    UVFlip{}.ModifyMesh(extra);
    EXPECT_EQ(extra.ReadVertex(0).uv0, (Vector4{0.9f, 0.2f, 0, 0}));
}

TEST_F(MeshEffectsTest, TemplatesCreateTheEffectsWithTheirFields) {
    // Registration has to come first, because the effects are then created by their type names.
    RegisterMeshEffectTypes();
    auto* object = GameObject::Create("templated");
    object->SetActive(false);  // as templates add components: fields before the object wakes
    object->AddComponent<RectTransform>()->sizeDelta = {100, 50};
    // The parse result is dereferenced at once, so the JSON given here must be well formed.
    auto add = [&](const char* type, const char* json) {
        return ComponentTypes::Add(type, *object, *FieldValues::Parse(json));
    };
    // Colour keys are read as four numbers each, red, green, blue and time, and alpha keys as two,
    // alpha and time. These are red at 0 and green at 1, so the green channel halfway is 0.5.
    auto* gradient = dynamic_cast<Gradient*>(
        add("Gradient", R"({"orientation": 1, "gradient": {"colorKeys": [1, 0, 0, 0, 0, 1, 0, 1],
                                                           "alphaKeys": [1, 0, 0.5, 1]}})"));
    // Three numbers do not make a colour key and there are no alpha keys, so the component is
    // still created but its gradient stays unset.
    auto* broken = dynamic_cast<Gradient*>(add("Gradient", R"({"gradient": {"colorKeys": [1, 0, 0], "alphaKeys": []}})"));
    auto* scroller = dynamic_cast<GraphicScroller*>(add("GraphicScroller", R"({"orientation": 1, "pps": 30,
        "waiting": 2, "paddingStart": 3, "paddingEnd": 4, "alphaBorder": 5})"));
    auto* area = dynamic_cast<VisibleArea*>(add("VisibleArea", R"({"width": 80, "height": 30})"));
    EXPECT_NE(dynamic_cast<UVFlip*>(add("UVFlip", "{}")), nullptr);
    // Waking the object lets the visible area measure with its fields already set, so it needs no
    // switching off and on: (100 - 80) / 2 = 10 and (50 - 30) / 2 = 10.
    object->SetActive(true);

    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->orientation, Gradient::Orientation::Horizontal);
    ASSERT_TRUE(gradient->gradient);
    EXPECT_EQ(gradient->gradient->colorKeys().size(), 2u);
    EXPECT_EQ(gradient->gradient->alphaKeys().size(), 2u);
    EXPECT_FLOAT_EQ(gradient->gradient->Evaluate(0.5f).g, 0.5f);
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->gradient);
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(scroller->orientation, GraphicScroller::Orientation::Horizontal);
    EXPECT_EQ((std::vector<float>{scroller->pps, scroller->waiting, scroller->paddingStart, scroller->paddingEnd,
                                  scroller->alphaBorder}),
              (std::vector<float>{30, 2, 3, 4, 5}));
    ASSERT_NE(area, nullptr);
    EXPECT_FLOAT_EQ(area->paddingHorizontal, 10);
    EXPECT_FLOAT_EQ(area->paddingVertical, 10);
}

}  // namespace
