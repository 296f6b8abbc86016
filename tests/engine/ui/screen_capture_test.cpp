/*
 * Tests the software-drawn picture of the screen, both as pixels in memory and as a PNG file. The
 * file test decodes the PNG with its own chunk walk and zlib, so the writer is checked against the
 * format and not against itself. The other tests render or fill a Framebuffer and compare single
 * pixels. Screen coordinates start at the lower left while pixel rows count from the top, hence
 * the many uses of height - 1.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <filesystem>

#include "engine/game_object.hpp"
#include "engine/platform/files.hpp"
#include "engine/player.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/platform/screen.hpp"
#include "engine/ui/screen_capture.hpp"

using namespace Engine;

namespace {
// PNG stores its numbers with the high byte first. The bytes are widened before the shift, as a
// plain int could overflow at 24 bits; the caller makes sure four bytes are there.
std::uint32_t ReadU32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// Walks the PNG's chunks checking every CRC, and inflates the image data with zlib.
std::vector<std::uint8_t> DecodeRows(const std::vector<std::uint8_t>& png, std::uint32_t& width, std::uint32_t& height) {
    EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    std::vector<std::uint8_t> idat;
    std::size_t at = 8;
    // Twelve bytes is the smallest chunk: length, type and CRC of four each, with no data.
    while (at + 12 <= png.size()) {
        const std::uint32_t length = ReadU32(png, at);
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        // The CRC covers the type and the data but not the length field, hence length + 4.
        const uLong crc = crc32(0L, png.data() + at + 4, length + 4);
        EXPECT_EQ(ReadU32(png, at + 8 + length), crc) << type;
        if (type == "IHDR") {
            width = ReadU32(png, at + 8);
            height = ReadU32(png, at + 12);
        }
        // The image data may be split over several chunks that form one zlib stream, so they are
        // joined before inflating.
        if (type == "IDAT") idat.insert(idat.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        at += 12 + length;
    }
    // Each row is one filter byte and four bytes per pixel. Filters are not undone, so the bytes
    // are colours just in rows with filter type 0.
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(width * 4 + 1) * height);
    // Goes in as the room available and comes back as the bytes written, so the check below also
    // catches too short a stream.
    uLongf size = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &size, idat.data(), idat.size()), Z_OK);
    EXPECT_EQ(size, raw.size());
    return raw;
}
}  // namespace

TEST(ScreenCaptureTest, WritesAPngOfTheScreenSizeShowingWhatPaintersDrew) {
    Connection painter = ScreenCapture::AddPainter([](Framebuffer& image) { image.FillRect(0, 0, 10, 5, 0xFF0000FF); });
    const auto path = std::filesystem::temp_directory_path() / ("capture-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(ScreenCapture::CaptureScreenshot(path.string()));
    // Taken off before the checks, so the red box can't show up in later tests' pictures.
    painter.Disconnect();
    auto png = Files::ReadAllBytes(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(png);
    std::uint32_t width = 0, height = 0;
    auto raw = DecodeRows(*png, width, height);
    EXPECT_EQ(width, static_cast<std::uint32_t>(Screen::width()));
    EXPECT_EQ(height, static_cast<std::uint32_t>(Screen::height()));
    // The rectangle sits at the lower left: the last row's first pixel is red, the first row's is not.
    const std::size_t stride = width * 4 + 1;
    // The + 1 steps over the row's filter byte.
    const std::uint8_t* bottomLeft = raw.data() + (height - 1) * stride + 1;
    EXPECT_EQ(bottomLeft[0], 0xFF);
    EXPECT_EQ(bottomLeft[1], 0x00);
    EXPECT_NE(raw[1], 0xFF);
}

// Only graphics of enabled canvases are on the screen, later canvases over earlier ones.
TEST(ScreenCaptureTest, DrawsTheGraphicsOfEnabledCanvasesInCanvasOrder) {
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    auto* top = GameObject::Create("top");
    // The canvas with the higher order is created first, so drawing in creation order would put
    // green on top and fail.
    top->AddComponent<Canvas>()->sortingOrder = 5;
    auto* topImage = GameObject::Create("image", top)->AddComponent<Graphic>();
    topImage->rect = Rect{0, 0, 4, 4};
    topImage->color = Color{0, 0, 1, 1};
    auto* bottom = GameObject::Create("bottom");
    bottom->AddComponent<Canvas>()->sortingOrder = 1;
    auto* bottomImage = GameObject::Create("image", bottom)->AddComponent<Graphic>();
    bottomImage->rect = Rect{0, 0, 8, 8};
    bottomImage->color = Color{0, 1, 0, 1};
    auto* hidden = GameObject::Create("hidden", top)->AddComponent<Graphic>();
    hidden->rect = Rect{10, 0, 4, 4};
    hidden->gameObject()->SetActive(false);
    auto* blocker = GameObject::Create("blocker", top)->AddComponent<EmptyRaycast>();
    // Large enough to cover the sampled pixels, so drawing it would spoil the background checks.
    blocker->rect = Rect{0, 0, 100, 100};
    auto* loose = GameObject::Create("no canvas")->AddComponent<Graphic>();
    loose->rect = Rect{20, 0, 4, 4};
    auto* closed = GameObject::Create("closed");
    closed->AddComponent<Canvas>()->SetEnabled(false);
    auto* closedImage = GameObject::Create("image", closed)->AddComponent<Graphic>();
    closedImage->rect = Rect{30, 0, 4, 4};

    Framebuffer image = ScreenCapture::Render();
    const int bottomRow = image.height - 1;
    EXPECT_EQ(image.Pixel(0, bottomRow), 0x0000FFFFu);  // the later canvas on top
    EXPECT_EQ(image.Pixel(6, bottomRow), 0x00FF00FFu);
    EXPECT_EQ(image.Pixel(11, bottomRow), Framebuffer(1, 1).Pixel(0, 0));  // inactive: not drawn
    EXPECT_EQ(image.Pixel(50, bottomRow), Framebuffer(1, 1).Pixel(0, 0));  // input catcher: not drawn
    EXPECT_EQ(image.Pixel(21, bottomRow), Framebuffer(1, 1).Pixel(0, 0));  // on no canvas
    EXPECT_EQ(image.Pixel(31, bottomRow), Framebuffer(1, 1).Pixel(0, 0));  // its canvas disabled
}

// Meshes are drawn triangle by triangle in their vertex colours; a half-transparent quad covers
// each pixel once, its diagonal too.
TEST(ScreenCaptureTest, MeshesAreDrawnInTheirVertexColoursOntoTheScreenRect) {
    Player player{PlayerOptions{.clock = ClockKind::Manual}};
    auto* root = GameObject::Create("canvas");
    root->AddComponent<Canvas>();
    auto* graphic = GameObject::Create("image", root)->AddComponent<Graphic>();
    graphic->rect = Rect{0, 0, 100, 20};
    graphic->color = Color{1, 1, 1, 0.5f};
    Framebuffer image = ScreenCapture::Render();
    const int row = image.height - 1 - 10;
    const std::uint32_t half = image.Pixel(0, row);
    EXPECT_NE(half, Framebuffer(1, 1).Pixel(0, 0));
    for (int x = 0; x < 100; ++x) ASSERT_EQ(image.Pixel(x, row), half) << x;
    // The diagonal rises 20 rows over 100 columns, 5 pixels a row. A pixel there painted by both
    // triangles would be blended twice and differ from half.
    for (int y = 0; y < 20; ++y) ASSERT_EQ(image.Pixel(y * 5, image.height - 1 - y), half) << "diagonal at " << y;
    EXPECT_EQ(image.Pixel(100, row), Framebuffer(1, 1).Pixel(0, 0));
    EXPECT_EQ(image.Pixel(0, image.height - 1 - 20), Framebuffer(1, 1).Pixel(0, 0));

    // Red on the left, blue on the right: the middle is half of each.
    Framebuffer blend(11, 1, 0x000000FF);
    const std::array<Color32, 3> leftRed{Color32{255, 0, 0, 255}, Color32{255, 0, 0, 255}, Color32{0, 0, 255, 255}};
    // Red fades from 255 at x = 0 to nothing at x = 11. Colours are taken at pixel centres: pixel
    // 0 at 0.5 gives about 243, pixel 5 at 5.5 gives 127.5, with as much blue.
    blend.FillTriangle({Vector2{0, -10}, Vector2{0, 10}, Vector2{11, 0}}, leftRed, Rect{0, 0, 11, 1});
    EXPECT_NEAR(double(blend.Pixel(0, 0) >> 24), 255 * 10.5 / 11, 1);
    EXPECT_NEAR(double(blend.Pixel(5, 0) >> 24), 255 * 5.5 / 11, 12);
    EXPECT_NEAR(double((blend.Pixel(5, 0) >> 8) & 0xFF), 255 * 5.5 / 11, 12);
}

TEST(ScreenCaptureTest, UnwritablePathIsAFailureNotACrash) {
    // Directories can't be created under /proc, so this fails even for root.
    EXPECT_FALSE(ScreenCapture::CaptureScreenshot("/proc/no/such/dir/shot.png"));
}

// Converting a float beyond int's range is undefined in C++, so the box has to be clipped while
// still in floats. A NaN edge must end up filling nothing.
TEST(ScreenCaptureTest, BoxesFarOffTheImageAreClippedToIt) {
    struct Case {
        const char* name;
        float x, y, width, height;
        bool fillsCorner;  // the pixel at the lower left
    };
    const Case cases[] = {
        {"wider than any int on both sides", -1e30f, -1e30f, 2e30f, 2e30f, true},
        {"entirely to the right", 1e30f, 0, 1e30f, 4, false},
        {"infinite extent", 0, 0, INFINITY, INFINITY, true},
        {"not a number", NAN, 0, 4, 4, false},
    };
    for (const auto& c : cases) {
        Framebuffer image(4, 3);
        image.FillRect(c.x, c.y, c.width, c.height, 0xFF0000FF);
        EXPECT_EQ(image.Pixel(0, 2) == 0xFF0000FFu, c.fillsCorner) << c.name;
        // The opposite corner shares the expectation: a box that fills the lower left here must
        // reach across the whole image.
        EXPECT_EQ(image.Pixel(3, 0) == 0xFF0000FFu, c.fillsCorner) << c.name;
    }
}
