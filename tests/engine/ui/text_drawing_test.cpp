// Screenshots draw texts with the UI font, in their colours, within their rects.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <span>

#include "engine/bundle/game_object_template.hpp"
#include "engine/debug_log.hpp"
#include "engine/game_object.hpp"
#include "engine/platform/device_profile.hpp"
#include "engine/player.hpp"
#include "engine/scene.hpp"
#include "engine/scene_manager.hpp"
#include "engine/ui/screen_capture.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/font.hpp"
#include "engine/ui/mesh_effect.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_element_types.hpp"
#include "tests/support/reference_picture.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace Engine;

const std::filesystem::path kScreens = std::filesystem::path(HOTBOOT_SOURCE_DIR) / "tests/data/screens";
const std::filesystem::path kReference = kScreens / "update_dialog_fixture.png";
const std::uint32_t kBackground = Framebuffer(1, 1).Pixel(0, 0);

class TextDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeviceProfile small = DeviceProfile::Desktop();
        small.screenWidth = 320;
        small.screenHeight = 120;
        small.safeArea = {0, 0, 320, 120};
        DeviceProfile::Use(small);
        RegisterUiElementTypes();
    }
    // The dialog of the reference picture, from the scene description the run's test bundles too.
    void BuildDialog(const std::string& title = "更新") {
        std::string json = TestSupport::ReadFile(kScreens / "dialog_scene.json");
        json.replace(json.find("更新"), std::string("更新").size(), title);
        std::string error;
        auto description = SceneDescription::Decode(
            std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()), &error);
        ASSERT_TRUE(description) << error;
        description->Build(*SceneManager::GetActiveScene());
    }
    // A text on a canvas of its own.
    Text* AddText(const std::string& content, Rect rect, Color color) {
        auto* root = GameObject::Create("canvas");
        root->AddComponent<Canvas>();
        auto* text = GameObject::Create("text", root)->AddComponent<Text>();
        text->text = content;
        text->fontSize = 20;
        text->rect = rect;
        text->color = color;
        return text;
    }

    Player player{PlayerOptions{.clock = ClockKind::Manual}};
};

TEST_F(TextDrawingTest, TheChineseDialogMatchesItsReferencePicture) {
    ASSERT_TRUE(Font::Default().available()) << "the set-up installs a CJK font";
    BuildDialog();
    EXPECT_TRUE(TestSupport::MatchesReference(ScreenCapture::Render(), kReference));
}

// The tolerance lets a title a pixel off through, not other letters, missing ones, or boxes in their
// place; without a font the run goes on with boxes and one warning.
TEST_F(TextDrawingTest, OnlyTheSameLettersMatchTheReference) {
    const auto reference = TestSupport::ReadPng(kReference);
    ASSERT_TRUE(reference);
    struct Case {
        const char* title;
        float shift;  // of the title's rect, in pixels to the right
        bool matches;
    };
    for (const Case& c : {Case{"更新", 1, true}, Case{"下载", 0, false}, Case{"更", 0, false}, Case{"史新", 0, false}}) {
        for (auto* root : SceneManager::GetActiveScene()->GetRootGameObjects()) Object::DestroyImmediate(root);
        BuildDialog(c.title);
        GameObject::FindByName("Title")->GetComponent<Text>()->rect.x += c.shift;
        EXPECT_EQ(bool(TestSupport::Matches(ScreenCapture::Render(), *reference)), c.matches) << c.title;
    }

    std::vector<std::string> warnings;
    const Debug::LogListener listener = [&](const std::string& message, const std::string&, LogType type) {
        if (type == LogType::Warning) warnings.push_back(message);
    };
    Debug::AddLogListener(listener);
    Font::Select({"No Such Family Anywhere", "x-no-such-language"});
    for (auto* root : SceneManager::GetActiveScene()->GetRootGameObjects()) Object::DestroyImmediate(root);
    BuildDialog();
    const Framebuffer boxes = ScreenCapture::Render();
    ScreenCapture::Render();
    Debug::RemoveLogListener(listener);
    EXPECT_FALSE(TestSupport::Matches(boxes, *reference));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("no font for UI texts"), std::string::npos) << warnings[0];
    // The title's first character is a box of its colour: rect [136, 80, 60, 30], font size 24.
    const Color32 title = Color32::From({0.2f, 0.1f, 0.05f, 1});
    EXPECT_EQ(boxes.Pixel(136 + 12, 120 - (110 - 12)),
              (std::uint32_t(title.r) << 24) | (std::uint32_t(title.g) << 16) | (std::uint32_t(title.b) << 8) | 0xFF);
}

// Makes the first character's quad transparent, as a fading effect would.
class HideFirstCharacter : public MeshEffect {
public:
    void ModifyMesh(MeshBuilder& mesh) override {
        for (int i = 0; i < 4; ++i) {
            UIVertex v = mesh.ReadVertex(i);
            v.color.a = 0;
            mesh.SetVertex(i, v);
        }
    }
};

TEST_F(TextDrawingTest, GlyphsStayInTheTextsRectInTheColoursOfItsMesh) {
    // Six characters of 20 pixels, the rect only 50 wide: the rest is cut off at its right edge.
    const Rect rect{10, 10, 50, 30};
    auto* text = AddText("一二三四五六", rect, {1, 0, 0, 1});
    const Framebuffer image = ScreenCapture::Render();
    int inked = 0, strongest = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t pixel = image.Pixel(x, image.height - 1 - y);
            if (pixel == kBackground) continue;
            ASSERT_TRUE(rect.Contains({x + 0.5f, y + 0.5f})) << "ink at " << x << "," << y;
            ++inked;
            EXPECT_LE((pixel >> 16) & 0xFF, (kBackground >> 16) & 0xFF) << "red over the background";
            strongest = std::max<int>(strongest, pixel >> 24);
        }
    EXPECT_GT(inked, 40);
    EXPECT_GT(strongest, 0xE0) << "the full strokes in the text's red";

    // Each character in its quad's colour: the first one's quad is transparent now.
    auto inkIn = [](const Framebuffer& picture, int x0, int x1) {
        int n = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = x0; x < x1; ++x) n += picture.Pixel(x, y) != kBackground;
        return n;
    };
    EXPECT_GT(inkIn(image, 10, 30), 0);
    text->gameObject()->AddComponent<HideFirstCharacter>();
    text->SetVerticesDirty();
    const Framebuffer faded = ScreenCapture::Render();
    EXPECT_EQ(inkIn(faded, 10, 29), 0);
    EXPECT_EQ(inkIn(faded, 31, 50), inkIn(image, 31, 50));
}

// The screen rect of a picture's ink: the pixels that differ from the background (rows from the
// bottom, as the screen's coordinates run).
Rect InkBounds(const Framebuffer& picture) {
    int x0 = picture.width, x1 = -1, y0 = picture.height, y1 = -1;
    for (int row = 0; row < picture.height; ++row)
        for (int x = 0; x < picture.width; ++x) {
            if (picture.Pixel(x, row) == kBackground) continue;
            const int y = picture.height - 1 - row;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    if (x1 < 0) return {};
    return {float(x0), float(y0), float(x1 + 1 - x0), float(y1 + 1 - y0)};
}

// The glyphs' advances are not the quads' widths (an ASCII quad is half the font size wide, "W" is
// wider and "i" narrower): the ink still comes out centred in the rect, or at its right edge, by
// the font's advances. Vertically the ink sits within a pixel or two of where its line's quads are.
TEST_F(TextDrawingTest, AlignedLabelsPutTheirInkWhereTheirAlignmentSays) {
    ASSERT_TRUE(Font::Default().available()) << "the set-up installs a CJK font";
    const Rect rect{40, 20, 240, 60};
    struct Case {
        const char* label;
        TextAnchor alignment;
    };
    for (const Case& c : {Case{"确定", TextAnchor::MiddleCenter}, Case{"X", TextAnchor::MiddleCenter},
                          Case{"WWW", TextAnchor::MiddleCenter}, Case{"iii 取消", TextAnchor::MiddleCenter},
                          Case{"WWW", TextAnchor::MiddleRight}, Case{"确定", TextAnchor::LowerRight}}) {
        SCOPED_TRACE(std::string(c.label) + " at " + std::to_string(static_cast<int>(c.alignment)));
        for (auto* root : SceneManager::GetActiveScene()->GetRootGameObjects()) Object::DestroyImmediate(root);
        AddText(c.label, rect, {1, 1, 1, 1})->alignment = c.alignment;
        const Rect ink = InkBounds(ScreenCapture::Render());
        ASSERT_GT(ink.width, 0);
        if (HorizontalShare(c.alignment) == 0.5f) EXPECT_NEAR(ink.center().x, rect.center().x, 1.5);
        else EXPECT_NEAR(ink.xMax(), rect.xMax(), 2);
        if (VerticalShare(c.alignment) == 0.5f) EXPECT_NEAR(ink.center().y, rect.center().y, 2);
        else EXPECT_NEAR(ink.yMin(), rect.yMin(), 3) << "resting on the rect's bottom, descent apart";
    }
}

}  // namespace
