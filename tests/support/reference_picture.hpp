#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/ui/framebuffer.hpp"

namespace TestSupport {

// An 8-bit PNG file (any colour type) as RGBA; nullopt with the reason in `error`.
std::optional<Engine::Framebuffer> ReadPng(const std::filesystem::path& path, std::string* error = nullptr);

// How far one picture is from another of the same size. Each pixel is compared with the other
// picture's pixel and its eight neighbours, both ways, and counts by the nearest of them: so an
// edge that moved by a pixel is no difference, and a stroke that is missing or added is.
// `meanAbsolute`: the mean channel difference (0..255) of all pixels; `farPixels`: how many are off
// by more than `farBound` in a channel; `detailPixels`: how many pixels of `expected` differ by
// more than `farBound` from a neighbour (edges of letters and boxes).
struct PictureDifference {
    bool sameSize = false;
    double meanAbsolute = 0;
    std::size_t farPixels = 0;
    std::size_t detailPixels = 0;
};
PictureDifference Compare(const Engine::Framebuffer& actual, const Engine::Framebuffer& expected, int farBound);

// Whether `actual` matches `expected`: the same size, a mean difference below 1.5, and pixels off
// by more than 64 no more than 0.5 % of the detail pixels (another hinting moves edges and softens
// them; a letter changed, missing or drawn as a box is far beyond).
::testing::AssertionResult Matches(const Engine::Framebuffer& actual, const Engine::Framebuffer& expected);
// Whether `actual` matches the reference picture in the file. With HOTBOOT_UPDATE_REFERENCE=1 in the
// environment the picture is written as the new reference instead (and matches). A picture that
// does not match is written beside the temporary files as NAME.actual.png for a look.
::testing::AssertionResult MatchesReference(const Engine::Framebuffer& actual, const std::filesystem::path& reference);

}  // namespace TestSupport
