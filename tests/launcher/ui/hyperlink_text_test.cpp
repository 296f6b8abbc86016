/*
 * Checks how HyperlinkText turns markup into shown text and links, and that a tap on a link
 * reports its label. MakeText puts a text on a canvas of its own and collects the reported labels
 * in clicked, in the order of the taps. CharacterAt turns a byte offset of the shown text into a
 * screen point, which lets a test tap one particular character.
 */
#include "launcher/ui/hyperlink_text.hpp"

#include <string>
#include <vector>

#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic_raycaster.hpp"
#include "engine/ui/rect_transform.hpp"
#include "tests/launcher/ui/screens_fixture.hpp"

namespace {

using Engine::GameObject;

class HyperlinkTextTest : public ScreensTest::ScreensFixture {
protected:
    HyperlinkText* MakeText(const std::string& markup) {
        auto* canvas = GameObject::Create("ui");
        canvas->AddComponent<Engine::Canvas>();
        canvas->AddComponent<Engine::GraphicRaycaster>();
        auto* object = GameObject::Create("text", canvas);
        object->AddComponent<Engine::RectTransform>()->sizeDelta = {800, 100};
        auto* text = object->AddComponent<HyperlinkText>();
        text->fontSize = 20;
        text->SetMarkup(markup);
        text->onHyperlinkClick = Engine::Delegate<void(const std::string&)>(
            [this](const std::string& label) { clicked.push_back(label); });
        return text;
    }
    // The screen point of the middle of the character at byte `offset` of the shown text.
    Engine::Vector2 CharacterAt(const HyperlinkText& text, std::size_t offset) {
        // Offsets count bytes of the shown text without its tags, the same measure as begin and
        // end of a link.
        const Engine::Rect screen = text.screenRect(), local = text.localRect();
        for (const auto& c : text.CharacterBoxes())
            if (c.offset == offset) {
                const Engine::Vector2 middle = c.box.center();
                return {screen.x + (middle.x - local.x), screen.y + (middle.y - local.y)};
            }
        // FAIL cannot be used in a function that returns a value, so the failure is recorded and
        // the caller goes on with the point (0, 0).
        ADD_FAILURE() << "no character at " << offset;
        return {};
    }

    std::vector<std::string> clicked;
};

TEST_F(HyperlinkTextTest, LinksShowTheirLabelsAndNoTags) {
    HyperlinkText* text = MakeText("请阅读<a href=userCenter>《用户协议》</a>和<a href=private>《隐私协议》</a>。");
    EXPECT_EQ(text->text, "请阅读《用户协议》和《隐私协议》。");
    ASSERT_EQ(text->links().size(), 2u);
    EXPECT_EQ(text->links()[0].target, "userCenter");
    EXPECT_EQ(text->links()[0].label, "《用户协议》");
    // The range is in bytes and end is exclusive. In UTF-8 each of these characters takes 3 bytes:
    // 9 for the opening words, 18 for the first label and 3 for the word between put the second
    // label at 30 to 48.
    EXPECT_EQ(text->text.substr(text->links()[1].begin, text->links()[1].end - text->links()[1].begin), "《隐私协议》");

    // A target with a blank, a line break inside a label and an open tag are no links.
    for (const std::string plain : {"<a href=a b>x</a>", "<a href=x>one\ntwo</a>", "<a href=x>open"}) {
        text->SetMarkup(plain);
        EXPECT_TRUE(text->links().empty()) << plain;
        EXPECT_EQ(text->text, plain);
    }
}

TEST_F(HyperlinkTextTest, ATapOnALabelCallsBackWithItAndOtherTextDoesNothing) {
    HyperlinkText* text = MakeText("ab<a href=one>first</a> and\n<a href=two>second</a>");
    const auto& links = text->links();
    ASSERT_EQ(links.size(), 2u);
    // The shown text is "abfirst and", a line break and "second". The second link begins at 12, so
    // this taps the "c" at 14, on the second line.
    Engine::Input::InjectClick(CharacterAt(*text, links[1].begin + 2));
    Frames(2);
    Engine::Input::InjectClick(CharacterAt(*text, 0));  // "a": plain text
    Frames(2);
    // The last character inside the first link, the "t" at 6; end itself, 7, is already the blank
    // after it.
    Engine::Input::InjectClick(CharacterAt(*text, links[0].end - 1));
    Frames(2);
    EXPECT_EQ(clicked, (std::vector<std::string>{"second", "first"}));
}

}  // namespace
