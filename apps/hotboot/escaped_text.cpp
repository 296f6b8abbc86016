/*
 * Rewrites control characters and backslashes as visible escapes and copies all other bytes
 * unchanged, including those of UTF-8 sequences.
 */
#include "apps/hotboot/escaped_text.hpp"

namespace Hotboot {

std::string EscapeControlCharacters(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const unsigned char c : text) {
        switch (c) {
            // The backslash is doubled so that a literal "\n" in the text stays distinct from an
            // escaped line break.
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\x";
                    // High half first: 0x1b becomes "\x1b".
                    out += digits[c >> 4];
                    out += digits[c & 0x0f];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

}  // namespace Hotboot
