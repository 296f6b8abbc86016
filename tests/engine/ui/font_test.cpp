#include "engine/ui/font.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace {

using namespace Engine;

// The family when it is installed, else any font of the language; neither is no font.
TEST(FontTest, FindsTheFamilyElseAFontOfTheLanguage) {
    struct Case {
        FontRequest request;
        bool found;
    };
    const Case cases[] = {
        {{"WenQuanYi Micro Hei", "zh-cn"}, true},
        {{"No Such Family Anywhere", "zh-cn"}, true},
        {{"", "zh-cn"}, true},
        {{"No Such Family Anywhere", "x-no-such-language"}, false},
        {{"", ""}, false},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto file = Font::Find(c.request, &why);
        EXPECT_EQ(file.has_value(), c.found) << c.request.family << " / " << c.request.language << ": " << why;
        if (!file) continue;
        Font font(*file);
        ASSERT_TRUE(font.available()) << font.problem();
        const GlyphBitmap& glyph = font.Glyph(U'更', 24);
        EXPECT_GT(glyph.width, 10) << "a Chinese glyph, not the missing-glyph box, for " << file->path;
        EXPECT_NEAR(glyph.advance, 24, 2);
    }
}

// A file that is no font, or none at all, is a font that draws nothing: no crash.
TEST(FontTest, AFileThatIsNoFontIsUnavailable) {
    TestSupport::TempDir dir;
    TestSupport::WriteFile(dir.path() / "not-a-font.ttf", "plain text");
    for (const std::string& path : {(dir.path() / "not-a-font.ttf").string(), (dir.path() / "missing.ttf").string(),
                                   std::string()}) {
        Font font(FontFile{path, 0});
        EXPECT_FALSE(font.available()) << path;
        EXPECT_FALSE(font.problem().empty());
        EXPECT_EQ(font.Glyph(U'A', 20).width, 0);
        EXPECT_FLOAT_EQ(font.BaselineBelowTop(20), 16);
    }
}

// Glyphs at a size are drawn once and kept; sizes outside 1..1024 draw nothing.
TEST(FontTest, GlyphsAreKeptPerSizeAndOddSizesDrawNothing) {
    auto file = Font::Find({});
    ASSERT_TRUE(file);
    Font font(*file);
    const GlyphBitmap* first = &font.Glyph(U'新', 30);
    EXPECT_EQ(&font.Glyph(U'新', 30), first);
    EXPECT_GT(font.Glyph(U'新', 60).width, first->width);
    for (int size : {0, -3, 5000}) EXPECT_EQ(font.Glyph(U'新', size).width, 0) << size;
    EXPECT_GT(font.BaselineBelowTop(30), 15);
    EXPECT_LT(font.BaselineBelowTop(30), 30);
}

}  // namespace
