#include "framework/text/regex_unescape.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/text/format_error.hpp"

namespace Framework {
namespace {

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t Utf8Length(unsigned char lead) {
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

// Word characters beyond ASCII as regular expressions of the .NET kind define them: letters,
// non-spacing marks, decimal digits and connector punctuation.
bool IsNonAsciiWordChar(std::string_view character) {
    struct Code {
        pcre2_code* code = nullptr;
        ~Code() { pcre2_code_free(code); }
    };
    static const Code word = [] {
        int error = 0;
        PCRE2_SIZE offset = 0;
        Code c;
        c.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>("^[\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}]$"), PCRE2_ZERO_TERMINATED, PCRE2_UTF | PCRE2_UCP,
                               &error, &offset, nullptr);
        return c;
    }();
    if (!word.code) return false;
    std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> match(
        pcre2_match_data_create_from_pattern(word.code, nullptr), pcre2_match_data_free);
    const int rc = pcre2_match(word.code, reinterpret_cast<PCRE2_SPTR>(character.data()), character.size(), 0, 0,
                               match.get(), nullptr);
    return rc > 0;
}

bool IsAsciiWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

[[noreturn]] void Fail(std::string_view text, std::string_view what) {
    throw FormatError("Cannot unescape \"" + std::string(text) + "\": " + std::string(what));
}

class Unescaper {
public:
    explicit Unescaper(std::string_view text) : _text(text) {}

    std::string Run() {
        std::string out;
        out.reserve(_text.size());
        std::uint32_t pendingHigh = 0;  // a \u high surrogate waiting for its low half
        auto flushHigh = [&] {
            if (pendingHigh) AppendUtf8(out, 0xFFFD);
            pendingHigh = 0;
        };
        while (_pos < _text.size()) {
            const char c = _text[_pos];
            if (c != '\\') {
                flushHigh();
                const std::size_t next = _text.find('\\', _pos);
                const std::size_t stop = next == std::string_view::npos ? _text.size() : next;
                out.append(_text.substr(_pos, stop - _pos));
                _pos = stop;
                continue;
            }
            ++_pos;
            if (_pos >= _text.size()) Fail(_text, "illegal \\ at end of text");
            const char e = _text[_pos++];
            if (e == 'u') {
                const std::uint32_t unit = Hex(4);
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    flushHigh();
                    pendingHigh = unit;
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    if (pendingHigh) {
                        AppendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
                        pendingHigh = 0;
                    } else {
                        AppendUtf8(out, 0xFFFD);
                    }
                } else {
                    flushHigh();
                    AppendUtf8(out, unit);
                }
                continue;
            }
            flushHigh();
            if (e >= '0' && e <= '7') {
                std::uint32_t value = static_cast<std::uint32_t>(e - '0');
                for (int digits = 1; digits < 3 && _pos < _text.size() && _text[_pos] >= '0' && _text[_pos] <= '7'; ++digits)
                    value = value * 8 + static_cast<std::uint32_t>(_text[_pos++] - '0');
                AppendUtf8(out, value & 0xFF);
                continue;
            }
            switch (e) {
                case 'x': AppendUtf8(out, Hex(2)); continue;
                case 'a': out += '\a'; continue;
                case 'b': out += '\b'; continue;
                case 'e': out += '\x1B'; continue;
                case 'f': out += '\f'; continue;
                case 'n': out += '\n'; continue;
                case 'r': out += '\r'; continue;
                case 't': out += '\t'; continue;
                case 'v': out += '\v'; continue;
                case 'c': {
                    if (_pos >= _text.size()) Fail(_text, "missing control character");
                    char ch = _text[_pos++];
                    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
                    const int control = static_cast<unsigned char>(ch) - '@';
                    if (control < 0 || control >= ' ') Fail(_text, "unrecognized control character");
                    out += static_cast<char>(control);
                    continue;
                }
                default:
                    break;
            }
            if (static_cast<unsigned char>(e) < 0x80) {
                if (IsAsciiWordChar(e)) Fail(_text, std::string("unrecognized escape sequence \\") + e);
                out += e;
                continue;
            }
            const std::size_t start = _pos - 1;
            const std::size_t length = std::min(Utf8Length(static_cast<unsigned char>(e)), _text.size() - start);
            const std::string_view character = _text.substr(start, length);
            if (IsNonAsciiWordChar(character)) Fail(_text, "unrecognized escape sequence \\" + std::string(character));
            out.append(character);
            _pos = start + length;
        }
        flushHigh();
        return out;
    }

private:
    std::uint32_t Hex(int digits) {
        std::uint32_t value = 0;
        for (int i = 0; i < digits; ++i) {
            const int d = _pos < _text.size() ? HexValue(_text[_pos]) : -1;
            if (d < 0) Fail(_text, "insufficient hex digits");
            value = value * 16 + static_cast<std::uint32_t>(d);
            ++_pos;
        }
        return value;
    }

    std::string_view _text;
    std::size_t _pos = 0;
};

}  // namespace

std::string RegexUnescape(std::string_view text) {
    if (text.find('\\') == std::string_view::npos) return std::string(text);
    return Unescaper(text).Run();
}

}  // namespace Framework
