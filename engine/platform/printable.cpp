/*
 * Makes arbitrary bytes fit to show on one line by escaping control characters, backslashes and
 * bytes that are not well-formed UTF-8. Printable walks the text one sequence at a time, with
 * Utf8Length deciding how far each step goes. HasControlCharacter only looks for control
 * characters, so it does not report malformed bytes or backslashes.
 */
#include "engine/platform/printable.hpp"

#include <cstdint>

namespace Engine {
namespace {

std::uint8_t ByteAt(std::string_view text, std::size_t at) {
    return static_cast<std::uint8_t>(text[at]);
}

// The length of the well-formed UTF-8 sequence at `at`, or 0 when the byte there starts none.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const std::uint8_t lead = ByteAt(text, at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t smallest = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        smallest = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        smallest = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        smallest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed.
    if (at + length > text.size()) return 0;
    // The mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for lengths 2, 3 and 4. E2 82 AC
    // gives 0x2, then 0x82, then 0x20ac.
    std::uint32_t code = lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((ByteAt(text, at + i) & 0xc0) != 0x80) return 0;
        code = (code << 6) | (ByteAt(text, at + i) & 0x3f);
    }
    // Refuses overlong forms (E0 80 80 would decode to 0), surrogates and values past the Unicode
    // range.
    if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return length;
}

// U+0080 to U+009F, written C2 80 to C2 9F.
bool IsC1At(std::string_view text, std::size_t at) {
    return ByteAt(text, at) == 0xc2 && at + 1 < text.size() && ByteAt(text, at + 1) >= 0x80 &&
           ByteAt(text, at + 1) <= 0x9f;
}

const char* NamedEscape(std::uint8_t c) {
    switch (c) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        // Doubled, so that a backslash in the text cannot be taken for the start of an escape.
        case '\\':
            return "\\\\";
        default:
            return nullptr;
    }
}

void AppendHex(std::string& out, const char* prefix, std::uint8_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += prefix;
    out += kDigits[value >> 4];
    out += kDigits[value & 0xf];
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::uint8_t c = ByteAt(text, at);
        const std::size_t length = Utf8Length(text, at);
        if (length == 0) {
            AppendHex(out, "\\x", c);
            // Moves on by one byte only, so a valid character right after a broken lead byte is
            // kept.
            ++at;
        } else if (IsC1At(text, at)) {
            AppendHex(out, "\\u00", ByteAt(text, at + 1));
            at += 2;
        } else if (const char* named = NamedEscape(c)) {
            out += named;
            ++at;
        } else if (c < 0x20 || c == 0x7f) {
            AppendHex(out, "\\x", c);
            ++at;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

bool HasControlCharacter(std::string_view text) {
    // Stepping by bytes is enough, since C2 is never a continuation byte and cannot match inside
    // another character.
    for (std::size_t at = 0; at < text.size(); ++at) {
        const std::uint8_t c = ByteAt(text, at);
        if (c < 0x20 || c == 0x7f || IsC1At(text, at)) return true;
    }
    return false;
}

}  // namespace Engine
