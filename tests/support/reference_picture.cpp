/*
 * Compares a rendered picture with a stored PNG while forgiving shifts of one pixel, such as
 * differently smoothed edges. MatchesReference loads the reference through ReadPng, or writes it
 * when the environment asks for that, and hands both pictures to Matches. Matches judges the
 * figures from Compare by two bounds: the mean difference over the whole picture, and the number
 * of pixels that are far off. The second catches a small missing shape that the mean would dilute.
 */
#include "tests/support/reference_picture.hpp"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/platform/files.hpp"
#include "engine/ui/screen_capture.hpp"

namespace TestSupport {

namespace fs = std::filesystem;

constexpr double kMeanBound = 1.5;
constexpr int kFarDifference = 64;
constexpr double kFarShare = 0.005;

std::optional<Engine::Framebuffer> ReadPng(const fs::path& path, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        if (error) *error = image.message;
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    // Checked before the buffer is allocated: the largest accepted picture, 16384 by 16384 at four
    // bytes a pixel, already takes 1 GiB.
    if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
        png_image_free(&image);
        if (error) *error = "size out of range";
        return std::nullopt;
    }
    Engine::Framebuffer picture(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        if (error) *error = image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

namespace {

// In a picture 10 wide, the pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92. Rows follow each
// other without padding, and the caller keeps x and y inside the picture.
const std::uint8_t* PixelAt(const Engine::Framebuffer& image, int x, int y) {
    return image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
}

// How far the pixel of `one` at (x, y) is from the nearest of the pixel of `other` there and its
// eight neighbours: the mean and the largest channel difference of that nearest one.
std::pair<double, int> NearestDifference(const Engine::Framebuffer& one, const Engine::Framebuffer& other, int x, int y) {
    // Above the largest possible sum, 4 * 255 = 1020, so the first neighbour inside the picture
    // replaces it.
    int best = 256 * 4, bestChannel = 256;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            // The bounds of `one` serve for `other` too, so both must have the same size; Compare
            // checks that first.
            if (nx < 0 || ny < 0 || nx >= one.width || ny >= one.height) continue;
            int sum = 0, channel = 0;
            for (int c = 0; c < 4; ++c) {
                const int d = std::abs(int(PixelAt(one, x, y)[c]) - int(PixelAt(other, nx, ny)[c]));
                sum += d;
                channel = std::max(channel, d);
            }
            // The smallest sum decides, and the channel value belongs to that same neighbour.
            // Differences of 10, 20, 30 and 0 sum to 60 and are returned as a mean of 15 and a
            // channel difference of 30.
            if (sum < best) best = sum, bestChannel = channel;
        }
    return {best / 4.0, bestChannel};
}

// Whether a neighbour of the pixel differs from it by more than `bound` in a channel.
bool IsDetail(const Engine::Framebuffer& image, int x, int y, int bound) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= image.width || ny >= image.height) continue;
            const std::uint8_t* here = PixelAt(image, x, y);
            const std::uint8_t* there = PixelAt(image, nx, ny);
            // This also passes over the pixel itself, which the loops include.
            if (std::memcmp(here, there, 4) == 0) continue;
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(here[c]) - int(there[c])) > bound) return true;
        }
    return false;
}

}  // namespace

PictureDifference Compare(const Engine::Framebuffer& actual, const Engine::Framebuffer& expected, int farBound) {
    PictureDifference difference;
    if (actual.width != expected.width || actual.height != expected.height) return difference;
    difference.sameSize = true;
    double total = 0;
    std::size_t far = 0, detail = 0;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            // Where the pixels agree the nearest difference is nothing either way; skipping the
            // neighbourhood there keeps a full-screen comparison cheap in the sanitizer build.
            if (std::memcmp(PixelAt(actual, x, y), PixelAt(expected, x, y), 4) == 0) {
                // Counted for agreeing pixels too, so that the detail total depends on the
                // expected picture alone and not on how well the actual one matches.
                detail += IsDetail(expected, x, y, farBound);
                continue;
            }
            // Both ways, so that a stroke that is missing counts as much as one that is added.
            const auto [meanOne, channelOne] = NearestDifference(actual, expected, x, y);
            // Take a one-pixel black line on white that is missing from `actual`. On the line, the
            // white of `actual` finds white beside the line in `expected` and gives 0; the black
            // of `expected` finds only white in `actual` and gives 255.
            const auto [meanOther, channelOther] = NearestDifference(expected, actual, x, y);
            total += std::max(meanOne, meanOther);
            far += std::max(channelOne, channelOther) > farBound;
            detail += IsDetail(expected, x, y, farBound);
        }
    difference.meanAbsolute = total / (double(actual.width) * actual.height);
    difference.farPixels = far;
    difference.detailPixels = detail;
    return difference;
}

::testing::AssertionResult MatchesReference(const Engine::Framebuffer& actual, const fs::path& reference) {
    const char* update = std::getenv("HOTBOOT_UPDATE_REFERENCE");
    // Only the exact value "1" rewrites the reference. Nothing is compared then, and the test
    // passes once the file is written.
    if (update && std::string(update) == "1") {
        std::string error;
        fs::create_directories(reference.parent_path());
        if (!Engine::Files::WriteAllBytes(reference.string(), Engine::ScreenCapture::EncodePng(actual), &error))
            return ::testing::AssertionFailure() << "cannot write the reference " << reference << ": " << error;
        return ::testing::AssertionSuccess() << "reference " << reference << " written";
    }
    std::string error;
    const auto expected = ReadPng(reference, &error);
    if (!expected)
        return ::testing::AssertionFailure() << "no reference picture " << reference << " (" << error
                                             << "; HOTBOOT_UPDATE_REFERENCE=1 makes one)";
    auto result = Matches(actual, *expected);
    if (result) return result;
    // Only a failed match leaves the actual picture behind: for a reference button.png it is
    // button.actual.png in the temporary directory.
    const fs::path actualPath = fs::temp_directory_path() / (reference.stem().string() + ".actual.png");
    Engine::Files::WriteAllBytes(actualPath.string(), Engine::ScreenCapture::EncodePng(actual));
    return result << "; reference " << reference << ", the picture is " << actualPath;
}

::testing::AssertionResult Matches(const Engine::Framebuffer& actual, const Engine::Framebuffer& expected) {
    const PictureDifference d = Compare(actual, expected, kFarDifference);
    if (!d.sameSize)
        return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", expected "
                                             << expected.width << "x" << expected.height;
    // With 2000 detail pixels, 10 may be far off; with 100 the share is 0.5, raised to 1 so that a
    // single stray pixel stays within this bound. Detail is the measure rather than area, so a
    // large empty background does not loosen the bound for the little that is drawn on it.
    const double farBound = std::max(1.0, kFarShare * double(d.detailPixels));
    auto result = d.meanAbsolute < kMeanBound && double(d.farPixels) <= farBound ? ::testing::AssertionSuccess()
                                                                                 : ::testing::AssertionFailure();
    return result << "mean absolute difference " << d.meanAbsolute << " (bound " << kMeanBound << "), "
                  << d.farPixels << " pixels off by more than " << kFarDifference << " (bound " << farBound << ", "
                  << kFarShare * 100 << " % of the " << d.detailPixels << " detail pixels)";
}

}  // namespace TestSupport
