/*
 * Decodes one character: the lead byte gives the length and first bits, each continuation byte
 * adds six more, and the result is range-checked.
 */
#include "engine/platform/utf8.hpp"

namespace Engine {

Utf8Char NextUtf8Char(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {1, lead};
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) length = 2, cp = lead & 0x1F, minimum = 0x80;
    else if ((lead & 0xF0) == 0xE0) length = 3, cp = lead & 0x0F, minimum = 0x800;
    else if ((lead & 0xF8) == 0xF0) length = 4, cp = lead & 0x07, minimum = 0x10000;
    else return {1, 0xFFFD};
    if (at + length > text.size()) return {1, 0xFFFD};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {1, 0xFFFD};
        // For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    // C0 80 decodes to 0, below the two-byte minimum 0x80, so it is rejected.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {1, 0xFFFD};
    return {length, cp};
}

}  // namespace Engine
