#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/game_object.hpp"
#include "engine/player.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/color_gradient.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/mesh_effect.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text.hpp"

namespace {

using namespace Engine;

// A corner of a quad as the tests write it: position and uv0.
struct Corner {
    float x, y, u, v;
};

void ExpectCorners(const MeshBuilder& mesh, const std::vector<Corner>& expected) {
    // The count comes first so that the loop cannot index past the expected corners. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(mesh.vertexCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < mesh.vertexCount(); ++i) {
        const auto vertex = mesh.ReadVertex(i);
        const auto& want = expected[static_cast<std::size_t>(i)];
        EXPECT_FLOAT_EQ(vertex.position.x, want.x) << "vertex " << i;
        EXPECT_FLOAT_EQ(vertex.position.y, want.y) << "vertex " << i;
        EXPECT_FLOAT_EQ(vertex.uv0.x, want.u) << "vertex " << i;
        EXPECT_FLOAT_EQ(vertex.uv0.y, want.v) << "vertex " << i;
    }
}

// The mesh's quads, each as its lower left corner and size.
std::vector<Rect> Quads(const MeshBuilder& mesh) {
    std::vector<Rect> quads;
    for (int q = 0; q + 3 < mesh.vertexCount(); q += 4) {
        const auto lowerLeft = mesh.ReadVertex(q).position;
        const auto upperRight = mesh.ReadVertex(q + 2).position;
        quads.push_back({lowerLeft.x, lowerLeft.y, upperRight.x - lowerLeft.x, upperRight.y - lowerLeft.y});
    }
    return quads;
}

class GraphicMeshTest : public ::testing::Test {
protected:
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    GameObject* object = GameObject::Create("element");
};

// A stretched element whose canvas is scaled anew is laid out in another rect: its mesh is rebuilt
// in the next LateUpdate, and before a picture, without being marked.
TEST_F(GraphicMeshTest, AGraphicLaidOutInANewRectRebuildsItsMesh) {
    auto* canvas = object->AddComponent<Canvas>();
    object->AddComponent<RectTransform>();
    auto* child = GameObject::Create("stretched", object);
    auto* transform = child->AddComponent<RectTransform>();
    transform->anchorMin = {0, 0};
    transform->anchorMax = {1, 1};
    transform->sizeDelta = {};
    auto* image = child->AddComponent<Image>();
    player.RunFrame();
    EXPECT_EQ(Quads(image->mesh()), (std::vector<Rect>{{-960, -540, 1920, 1080}}));
    EXPECT_FALSE(image->meshOutdated());

    canvas->scaleFactor = 1.25f;
    EXPECT_TRUE(image->meshOutdated());
    EXPECT_FALSE(image->verticesDirty());
    player.RunFrame();
    EXPECT_EQ(Quads(image->mesh()), (std::vector<Rect>{{-768, -432, 1536, 864}}));
    EXPECT_FALSE(image->meshOutdated());
}

TEST_F(GraphicMeshTest, ImagesAreOneQuadOverTheirLocalRect) {
    auto* transform = object->AddComponent<RectTransform>();
    transform->sizeDelta = {200, 100};
    // The pivot is the local origin: a quarter of 200 lies to its left and the rest to its right,
    // so x runs from -50 to 150, and y from -50 to 50.
    transform->pivot = {0.25f, 0.5f};
    auto* image = object->AddComponent<Image>();
    image->color = {1, 0.5f, 0, 1};
    image->Rebuild();
    ExpectCorners(image->mesh(), {{-50, -50, 0, 0}, {-50, 50, 0, 1}, {150, 50, 1, 1}, {150, -50, 1, 0}});
    // Two triangles that share the diagonal from corner 0 to corner 2.
    EXPECT_EQ(image->mesh().indices(), (std::vector<int>{0, 1, 2, 2, 3, 0}));
    // Channels are rounded: 0.5 * 255 = 127.5 becomes 128.
    EXPECT_EQ(image->mesh().ReadVertex(0).color, (Color32{255, 128, 0, 255}));

    // The sprite's part of its texture; the graphic's rect around the origin without a RectTransform.
    auto* other = GameObject::Create("sprite")->AddComponent<Image>();
    // Only the size matters here: 40 by 20 is centred on the origin, and the position 10, 10 does
    // not shift the corners.
    other->rect = {10, 10, 40, 20};
    // The pixel rect is divided by the texture size: u runs from 16 / 64 = 0.25 to 48 / 64 = 0.75,
    // and v from 8 / 32 = 0.25 to 24 / 32 = 0.75.
    other->sprite = Sprite::Create(std::make_shared<Texture2D>(64, 32), {16, 8, 32, 16});
    other->Rebuild();
    ExpectCorners(other->mesh(),
                  {{-20, -10, 0.25f, 0.25f}, {-20, 10, 0.25f, 0.75f}, {20, 10, 0.75f, 0.75f}, {20, -10, 0.75f, 0.25f}});

    auto* raw = GameObject::Create("raw")->AddComponent<RawImage>();
    raw->rect = {0, 0, 10, 10};
    // A start and a size, not two corners: u runs from 0.5 to 0.5 + 0.5 = 1.
    raw->uvRect = {0.5f, 0, 0.5f, 0.25f};
    raw->Rebuild();
    ExpectCorners(raw->mesh(), {{-5, -5, 0.5f, 0}, {-5, 5, 0.5f, 0.25f}, {5, 5, 1, 0.25f}, {5, -5, 1, 0}});

    auto* blocker = GameObject::Create("blocker")->AddComponent<EmptyRaycast>();
    blocker->rect = {0, 0, 10, 10};
    blocker->Rebuild();
    EXPECT_EQ(blocker->mesh().vertexCount(), 0);
}

// Under a canvas the local rect is the laid-out one: an element stretched over its parent (anchors
// 0 to 1, sizeDelta 0, as a button's label is) has the parent's size, not an empty rect.
TEST_F(GraphicMeshTest, AStretchedElementUnderACanvasHasItsParentsSize) {
    auto* root = GameObject::Create("canvas");
    root->AddComponent<Canvas>();
    auto* button = GameObject::Create("button", root);
    auto* buttonTransform = button->AddComponent<RectTransform>();
    buttonTransform->sizeDelta = {320, 100};
    auto* label = GameObject::Create("label", button);
    auto* transform = label->AddComponent<RectTransform>();
    transform->anchorMin = {0, 0};
    transform->anchorMax = {1, 1};
    transform->sizeDelta = {-20, 0};
    auto* text = label->AddComponent<Text>();
    EXPECT_EQ(text->localRect(), (Rect{-150, -50, 300, 100}));
    text->text = "确定";
    text->fontSize = 40;
    text->Rebuild();
    EXPECT_FLOAT_EQ(text->mesh().ReadVertex(0).position.x, -150);
    EXPECT_FLOAT_EQ(text->mesh().ReadVertex(1).position.y, 50) << "the first line hangs from the top";

    label->SetParent(nullptr);  // under no canvas: its sizeDelta around the pivot
    EXPECT_EQ(text->localRect(), (Rect{10, 0, -20, 0}));
}

// One quad per character from the top left of the rect: ASCII half the font size wide, others the
// whole size; '\n' starts a line one font size lower and gets no quad.
TEST_F(GraphicMeshTest, TextLaysOutOneQuadPerCharacter) {
    auto* transform = object->AddComponent<RectTransform>();
    transform->sizeDelta = {100, 40};
    auto* text = object->AddComponent<Text>();
    text->fontSize = 20;
    struct Case {
        const char* text;
        std::vector<Rect> quads;  // lower left corner and size
    };
    const Case cases[] = {
        {"Ab\n更x", {{-50, 0, 10, 20}, {-40, 0, 10, 20}, {-50, -20, 20, 20}, {-30, -20, 10, 20}}},
        {"a \xff" "b", {{-50, 0, 10, 20}, {-40, 0, 10, 20}, {-30, 0, 20, 20}, {-10, 0, 10, 20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        text->text = c.text;
        text->Rebuild();
        ASSERT_EQ(text->mesh().triangleCount(), static_cast<int>(c.quads.size() * 2));
        EXPECT_EQ(Quads(text->mesh()), c.quads);
    }
    // Nothing wraps or is clipped: the third line lies below the rect and its 23 characters run past
    // the right edge.
    text->text = "\n\nwide runs past the rect";
    text->Rebuild();
    EXPECT_EQ(text->mesh().vertexCount(), 23 * 4);
    EXPECT_FLOAT_EQ(text->mesh().vertices().back().position.x, -50 + 23 * 10);
    EXPECT_FLOAT_EQ(text->mesh().vertices().back().position.y, -40);

    text->fontSize = 0;
    text->Rebuild();
    EXPECT_EQ(text->mesh().vertexCount(), 0);
}

// The alignment places the block of lines at the top, middle or bottom of the rect (here 100 by 60
// around the origin, the block 40 high) and each line at its left, centre or right: "Ab" is 20 wide,
// "更新x" 50.
TEST_F(GraphicMeshTest, TextAlignmentPlacesEachLineAndTheBlockOfLines) {
    auto* transform = object->AddComponent<RectTransform>();
    transform->sizeDelta = {100, 60};
    auto* text = object->AddComponent<Text>();
    text->fontSize = 20;
    text->text = "Ab\n更新x";
    struct Case {
        TextAnchor alignment;
        std::vector<Rect> quads;  // A, b on the first line; 更, 新, x on the second
    };
    const Case cases[] = {
        {TextAnchor::UpperLeft,
         {{-50, 10, 10, 20}, {-40, 10, 10, 20}, {-50, -10, 20, 20}, {-30, -10, 20, 20}, {-10, -10, 10, 20}}},
        {TextAnchor::UpperCenter,
         {{-10, 10, 10, 20}, {0, 10, 10, 20}, {-25, -10, 20, 20}, {-5, -10, 20, 20}, {15, -10, 10, 20}}},
        {TextAnchor::UpperRight,
         {{30, 10, 10, 20}, {40, 10, 10, 20}, {0, -10, 20, 20}, {20, -10, 20, 20}, {40, -10, 10, 20}}},
        {TextAnchor::MiddleLeft,
         {{-50, 0, 10, 20}, {-40, 0, 10, 20}, {-50, -20, 20, 20}, {-30, -20, 20, 20}, {-10, -20, 10, 20}}},
        {TextAnchor::MiddleCenter,
         {{-10, 0, 10, 20}, {0, 0, 10, 20}, {-25, -20, 20, 20}, {-5, -20, 20, 20}, {15, -20, 10, 20}}},
        {TextAnchor::MiddleRight,
         {{30, 0, 10, 20}, {40, 0, 10, 20}, {0, -20, 20, 20}, {20, -20, 20, 20}, {40, -20, 10, 20}}},
        {TextAnchor::LowerLeft,
         {{-50, -10, 10, 20}, {-40, -10, 10, 20}, {-50, -30, 20, 20}, {-30, -30, 20, 20}, {-10, -30, 10, 20}}},
        {TextAnchor::LowerCenter,
         {{-10, -10, 10, 20}, {0, -10, 10, 20}, {-25, -30, 20, 20}, {-5, -30, 20, 20}, {15, -30, 10, 20}}},
        {TextAnchor::LowerRight,
         {{30, -10, 10, 20}, {40, -10, 10, 20}, {0, -30, 20, 20}, {20, -30, 20, 20}, {40, -30, 10, 20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        text->alignment = c.alignment;
        text->Rebuild();
        EXPECT_EQ(Quads(text->mesh()), c.quads);
    }

    // A line wider than the rect runs past both sides when centred; an empty last line is part of
    // the block, so "Ab" sits a line higher above the bottom.
    text->alignment = TextAnchor::MiddleCenter;
    text->text = "一二三四五六";
    text->Rebuild();
    EXPECT_EQ(Quads(text->mesh()).front(), (Rect{-60, -10, 20, 20}));
    text->alignment = TextAnchor::LowerRight;
    text->text = "Ab\n";
    text->Rebuild();
    EXPECT_EQ(Quads(text->mesh()), (std::vector<Rect>{{30, -10, 10, 20}, {40, -10, 10, 20}}));
}

// Effects for the hook tests: each rewrites vertex 0's x, so the result shows which ran and in which order.
class Doubling : public MeshEffect {
public:
    void ModifyMesh(MeshBuilder& mesh) override {
        // Works on a copy, so the change reaches the mesh only through SetVertex.
        auto v = mesh.ReadVertex(0);
        v.position.x *= 2;
        mesh.SetVertex(0, v);
    }
};

class Shifting : public MeshEffect {
public:
    // Tells whether the effect was called at all, which an empty mesh could not show.
    int calls = 0;
    void ModifyMesh(MeshBuilder& mesh) override {
        ++calls;
        auto v = mesh.ReadVertex(0);
        v.position.x += 1;
        mesh.SetVertex(0, v);
    }
};

TEST_F(GraphicMeshTest, RebuildRunsTheEnabledEffectsInComponentOrder) {
    auto* image = object->AddComponent<Image>();
    image->rect = {0, 0, 20, 20};  // vertex 0 at x = -10
    object->AddComponent<Doubling>();
    auto* shifting = object->AddComponent<Shifting>();
    object->AddComponent<Doubling>()->SetEnabled(false);
    image->Rebuild();
    // -10 * 2 + 1 = -19. The other order would give -18, and the disabled second doubling would
    // make it -38.
    EXPECT_FLOAT_EQ(image->mesh().ReadVertex(0).position.x, -19);

    // An element with nothing to draw hands its empty mesh to no effect.
    auto* blocker = object->AddComponent<EmptyRaycast>();
    // The image's rebuild has already counted one call.
    shifting->calls = 0;
    blocker->Rebuild();
    EXPECT_EQ(shifting->calls, 0);
    EXPECT_EQ(blocker->mesh().vertexCount(), 0);
}

TEST_F(GraphicMeshTest, AMarkedGraphicRebuildsInTheNextFrame) {
    auto* image = object->AddComponent<Image>();
    image->rect = {0, 0, 20, 20};
    // A new graphic starts out marked, so its first frame builds the mesh without being asked.
    EXPECT_TRUE(image->verticesDirty());
    player.RunFrame();
    EXPECT_FALSE(image->verticesDirty());
    EXPECT_EQ(image->mesh().vertexCount(), 4);

    // Writing the field marks nothing. Code that changes the colour has to call SetVerticesDirty
    // as well, or the old mesh stays.
    image->color = Color::black();
    player.RunFrame();
    EXPECT_EQ(image->mesh().ReadVertex(0).color, Color32::From(Color::white()));  // not marked: kept
    image->SetVerticesDirty();
    player.RunFrame();
    EXPECT_EQ(image->mesh().ReadVertex(0).color, Color32::From(Color::black()));
}

TEST(MeshBuilder, RefusesIndicesOutsideItsVertices) {
    MeshBuilder mesh;
    // Leaves vertices 0 to 3, so 4 is the first index out of range.
    mesh.AddQuad({UIVertex{}, UIVertex{}, UIVertex{}, UIVertex{}});
    EXPECT_THROW(mesh.ReadVertex(4), std::out_of_range);
    EXPECT_THROW(mesh.SetVertex(-1, UIVertex{}), std::out_of_range);
    EXPECT_THROW(mesh.AddTriangle(0, 1, 4), std::out_of_range);
    // Two indices do not make a whole triangle. In the next call the count is right, but index 1
    // points past the only vertex.
    EXPECT_THROW(mesh.Replace({UIVertex{}}, {0, 0}), std::invalid_argument);
    EXPECT_THROW(mesh.Replace({UIVertex{}}, {0, 0, 1}), std::invalid_argument);
    // The refused calls have changed nothing: the quad still has its vertices and indices.
    EXPECT_EQ(mesh.vertexCount(), 4);
    EXPECT_EQ(mesh.indices(), (std::vector<int>{0, 1, 2, 2, 3, 0}));
    mesh.AddTriangle(3, 2, 1);
    EXPECT_EQ(mesh.triangleCount(), 3);
}

TEST(ColorGradient, BlendsBetweenKeysAndHoldsBeyondThem) {
    // Keys given out of order are sorted by time.
    const ColorGradient gradient({{{0, 0, 1, 1}, 1.0f}, {{1, 0, 0, 1}, 0.5f}}, {{0.0f, 1.0f}, {1.0f, 0.0f}});
    struct Case {
        float time;
        Color expected;
    };
    // At 0.25 the colour is still held at the first key's red while alpha has fallen to 0.75. At
    // 0.75 the colour is halfway between red and blue and alpha is 0.25.
    const Case cases[] = {
        {-1.0f, {1, 0, 0, 1}}, {0.25f, {1, 0, 0, 0.75f}}, {0.75f, {0.5f, 0, 0.5f, 0.25f}}, {2.0f, {0, 0, 1, 0}}};
    for (const auto& c : cases) {
        const Color got = gradient.Evaluate(c.time);
        EXPECT_FLOAT_EQ(got.r, c.expected.r) << c.time;
        EXPECT_FLOAT_EQ(got.g, c.expected.g) << c.time;
        EXPECT_FLOAT_EQ(got.b, c.expected.b) << c.time;
        EXPECT_FLOAT_EQ(got.a, c.expected.a) << c.time;
    }
    // Without keys there is nothing to blend, and the result is opaque white.
    EXPECT_EQ(ColorGradient({}, {}).Evaluate(0.5f), Color::white());
}

}  // namespace
