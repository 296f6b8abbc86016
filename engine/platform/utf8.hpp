#pragma once

#include <cstddef>
#include <string_view>

namespace Engine {

// One character of UTF-8 text: its byte length and the code point it stands for.
struct Utf8Char {
    std::size_t bytes;
    char32_t codePoint;
};

// The character that starts at byte `at` (< text.size()). A byte that starts no valid sequence
// (a stray continuation byte, a cut-off, overlong or surrogate sequence) counts as one byte standing
// for U+FFFD, as a decoder would replace it.
Utf8Char NextUtf8Char(std::string_view text, std::size_t at);

}  // namespace Engine
