#include "framework/core/numeric_format.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/core/format_error.hpp"

namespace Framework {
namespace {

// Precision digits are capped so that a format string cannot ask for a gigabyte of zeros.
constexpr int kMaxPrecision = 10000;
// Exact digits generated for a double; beyond this the digits are zeros anyway for the fixed forms.
constexpr int kMaxGeneratedDecimals = 400;
// Significant digits that custom formats see (the rest is rounded away first).
constexpr int kDoubleCustomDigits = 15;
constexpr int kSingleCustomDigits = 7;

// A decimal number: value = 0.d1d2d3... x 10^scale. No leading zeros; trailing zeros trimmed;
// zero has no digits.
struct Decimal {
    bool negative = false;
    std::string digits;
    int scale = 0;

    bool IsZero() const { return digits.empty(); }

    void Normalize() {
        std::size_t lead = 0;
        while (lead < digits.size() && digits[lead] == '0') ++lead;
        digits.erase(0, lead);
        scale -= static_cast<int>(lead);
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
        if (digits.empty()) scale = 0;
    }

    // Keeps `count` leading digits, rounding half away from zero on the digits held.
    void RoundAt(int count) {
        if (count >= static_cast<int>(digits.size())) return;
        if (count < 0) {
            digits.clear();
            scale = 0;
            return;
        }
        const bool up = digits[static_cast<std::size_t>(count)] >= '5';
        digits.resize(static_cast<std::size_t>(count));
        if (up) {
            while (!digits.empty() && digits.back() == '9') digits.pop_back();
            if (digits.empty()) {
                digits = "1";
                ++scale;
            } else {
                ++digits.back();
            }
        }
        Normalize();
    }

    // Digit `index` of the number (weight 10^(scale-1-index)); '0' outside the digits held.
    char DigitAt(int index) const {
        return index >= 0 && index < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(index)] : '0';
    }

    // Puts back the trailing zeros that Normalize trimmed: "12" with scale 3 gives "120". The
    // result is empty when the scale is 0 or below, so callers supply their own "0".
    std::string IntegerDigits() const {
        std::string out;
        for (int i = 0; i < scale; ++i) out += DigitAt(i);
        return out;
    }
    // Fraction digits, at most `count`, exactly as held (already rounded).
    std::string FractionDigits(int count) const {
        std::string out;
        for (int i = 0; i < count; ++i) {
            // A negative scale makes the first indexes negative, and DigitAt answers '0' for them:
            // 0.001 yields "001". The loop stops at the last digit held, so the result can be
            // shorter than the count and the caller pads it.
            const int index = scale + i;
            if (index >= static_cast<int>(digits.size())) break;
            out += DigitAt(index);
        }
        return out;
    }
};

// Parses the text of printf/to_chars ("-1.2345e+02", "123.450").
Decimal ParseDecimal(std::string_view text) {
    Decimal d;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) d.negative = text[i++] == '-';
    int pointPosition = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            d.digits += c;
        } else if (c == '.') {
            pointPosition = static_cast<int>(d.digits.size());
        } else {
            break;
        }
    }
    int exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && text[i] == '+') ++i;
        std::from_chars(text.data() + i, text.data() + text.size(), exponent);
    }
    d.scale = (pointPosition < 0 ? static_cast<int>(d.digits.size()) : pointPosition) + exponent;
    d.Normalize();
    return d;
}

Decimal FromInteger(const NumericValue& v) {
    Decimal d;
    if (v.kind == NumericValue::Kind::Signed) {
        d.negative = v.signedValue < 0;
        // Negated as unsigned because the lowest 64-bit value has no positive signed counterpart;
        // the wraparound gives its correct magnitude, 9223372036854775808.
        const std::uint64_t magnitude =
            d.negative ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(v.signedValue)
                       : static_cast<std::uint64_t>(v.signedValue);
        d.digits = std::to_string(magnitude);
    } else {
        d.digits = std::to_string(v.unsignedValue);
    }
    d.scale = static_cast<int>(d.digits.size());
    d.Normalize();
    return d;
}

bool IsInteger(const NumericValue& v) {
    return v.kind == NumericValue::Kind::Signed || v.kind == NumericValue::Kind::Unsigned;
}

// Exactly rounded to `decimals` fraction digits.
Decimal FixedDigits(const NumericValue& v, int decimals) {
    // An integer has no fraction to round, so the requested decimals do not matter here;
    // AppendFixed writes the zeros.
    if (IsInteger(v)) return FromInteger(v);
    // Up to 309 integer digits of a double, the point and the decimals.
    std::array<char, kMaxGeneratedDecimals + 320> buffer;
    std::snprintf(buffer.data(), buffer.size(), "%.*f", std::min(decimals, kMaxGeneratedDecimals), v.floatingValue);
    return ParseDecimal(buffer.data());
}

// Exactly rounded to `count` significant digits (count >= 1).
Decimal SignificantDigits(const NumericValue& v, int count) {
    if (IsInteger(v)) {
        Decimal d = FromInteger(v);
        d.RoundAt(count);
        return d;
    }
    std::array<char, kMaxGeneratedDecimals + 32> buffer;
    // The %e form prints one digit before the point, hence one less than the count. Digits past
    // the generation cap are supplied as zeros by the writers.
    std::snprintf(buffer.data(), buffer.size(), "%.*e", std::min(count, kMaxGeneratedDecimals) - 1, v.floatingValue);
    return ParseDecimal(buffer.data());
}

// The shortest digits that read back as the same value.
Decimal ShortestDigits(const NumericValue& v) {
    if (IsInteger(v)) return FromInteger(v);
    char buffer[64];
    std::to_chars_result r{};
    // The value is narrowed to float so that the digits are the shortest for that type: 0.1f gives
    // 0.1, while the same value read as a double would need 0.10000000149011612.
    if (v.kind == NumericValue::Kind::Single)
        r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(v.floatingValue), std::chars_format::scientific);
    else
        r = std::to_chars(buffer, buffer + sizeof buffer, v.floatingValue, std::chars_format::scientific);
    return ParseDecimal(std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)));
}

// Places commas by the number of digits still to come: in "1234567" they follow the digits that
// leave 6 and 3, giving "1,234,567".
void AppendGrouped(std::string& out, const std::string& integerDigits) {
    const std::size_t n = integerDigits.size();
    for (std::size_t i = 0; i < n; ++i) {
        out += integerDigits[i];
        const std::size_t left = n - 1 - i;
        if (left > 0 && left % 3 == 0) out += ',';
    }
}

void AppendFixed(std::string& out, Decimal d, int decimals, bool grouped) {
    d.RoundAt(d.scale + decimals);
    if (d.IsZero()) d.negative = false;
    if (d.negative) out += '-';
    std::string integer = d.IntegerDigits();
    if (integer.empty()) integer = "0";
    if (grouped)
        AppendGrouped(out, integer);
    else
        out += integer;
    if (decimals > 0) {
        out += '.';
        std::string fraction = d.FractionDigits(decimals);
        out += fraction;
        out.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
    }
}

void AppendExponent(std::string& out, int exponent, char letter, bool alwaysSign, int minDigits) {
    out += letter;
    if (exponent < 0)
        out += '-';
    else if (alwaysSign)
        out += '+';
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (static_cast<int>(digits.size()) < minDigits) out.append(static_cast<std::size_t>(minDigits) - digits.size(), '0');
    out += digits;
}

// d holds the significant digits to show; one digit before the point.
void AppendScientific(std::string& out, const Decimal& d, int fractionDigits, bool padFraction, char letter,
                      int minExponentDigits) {
    if (d.negative && !d.IsZero()) out += '-';
    out += d.DigitAt(0);
    std::string fraction;
    for (int i = 1; i <= fractionDigits; ++i) {
        if (!padFraction && i >= static_cast<int>(d.digits.size())) break;
        fraction += d.DigitAt(i);
    }
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    AppendExponent(out, d.IsZero() ? 0 : d.scale - 1, letter, true, minExponentDigits);
}

void AppendGeneral(std::string& out, const NumericValue& v, int precision, bool lower) {
    Decimal d;
    int threshold = precision;
    if (precision <= 0) {
        d = ShortestDigits(v);
        if (IsInteger(v))
            threshold = 1000;  // integers never switch to scientific by default
        else
            threshold = v.kind == NumericValue::Kind::Single ? 7 : 15;
    } else {
        d = SignificantDigits(v, precision);
    }
    if (d.IsZero()) {
        out += '0';
        return;
    }
    const int exponent = d.scale - 1;
    if (exponent > -5 && exponent < threshold) {
        if (d.negative) out += '-';
        std::string integer = d.IntegerDigits();
        out += integer.empty() ? "0" : integer;
        const std::string fraction = d.FractionDigits(static_cast<int>(d.digits.size()) + (d.scale < 0 ? -d.scale : 0));
        if (!fraction.empty()) {
            out += '.';
            out += fraction;
        }
    } else {
        AppendScientific(out, d, static_cast<int>(d.digits.size()) - 1, false, lower ? 'e' : 'E', 2);
    }
}

void AppendHex(std::string& out, const NumericValue& v, int precision, bool lower) {
    std::uint64_t bits = v.kind == NumericValue::Kind::Signed ? static_cast<std::uint64_t>(v.signedValue) : v.unsignedValue;
    // A negative value was sign-extended to 64 bits, so it is cut back to its own width: a
    // one-byte -1 gives "FF". Eight-byte values skip the mask, as a shift by 64 is undefined.
    if (v.bytes < 8) bits &= (std::uint64_t{1} << (v.bytes * 8)) - 1;
    char buffer[32];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, bits, 16);
    std::string digits(buffer, r.ptr);
    if (!lower) std::transform(digits.begin(), digits.end(), digits.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    if (static_cast<int>(digits.size()) < precision) out.append(static_cast<std::size_t>(precision) - digits.size(), '0');
    out += digits;
}

void AppendStandard(std::string& out, const NumericValue& v, char letter, int precision) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    const bool lower = letter != upper;
    switch (upper) {
        case 'D': {
            if (!IsInteger(v)) throw FormatError("Format specifier 'D' applies to integers only");
            Decimal d = FromInteger(v);
            if (d.negative) out += '-';
            std::string digits = d.IsZero() ? "0" : d.IntegerDigits();
            if (static_cast<int>(digits.size()) < precision) out.append(static_cast<std::size_t>(precision) - digits.size(), '0');
            out += digits;
            return;
        }
        case 'X':
            if (!IsInteger(v)) throw FormatError("Format specifier 'X' applies to integers only");
            AppendHex(out, v, precision, lower);
            return;
        case 'F':
        case 'N': {
            const int decimals = precision < 0 ? 2 : precision;
            AppendFixed(out, FixedDigits(v, decimals), decimals, upper == 'N');
            return;
        }
        case 'P': {
            const int decimals = precision < 0 ? 2 : precision;
            Decimal d = FixedDigits(v, decimals + 2);
            if (!d.IsZero()) d.scale += 2;
            AppendFixed(out, d, decimals, true);
            out += " %";
            return;
        }
        case 'E': {
            const int decimals = precision < 0 ? 6 : precision;
            Decimal d = SignificantDigits(v, decimals + 1);
            AppendScientific(out, d, decimals, true, lower ? 'e' : 'E', 3);
            return;
        }
        case 'G':
            AppendGeneral(out, v, precision, lower);
            return;
        case 'R':
            AppendGeneral(out, v, 0, lower);
            return;
        default:
            throw FormatError(std::string("Format specifier was invalid: '") + letter + "'");
    }
}

// ---- custom formats -------------------------------------------------------------------------

struct Token {
    enum Kind { Zero, Hash, Point, Comma, Percent, PerMille, Exponent, Literal } kind;
    std::string text;  // Literal
    char letter = 'E';
    bool alwaysSign = false;
    int minDigits = 1;
};

// Lets an escape cover a whole character rather than its first byte. A byte that cannot start a
// character counts as 1, so the scans always move forward; callers limit the length to what
// remains of the format.
std::size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

std::vector<std::string_view> SplitSections(std::string_view format) {
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\\') {
            ++i;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            sections.push_back(format.substr(start, i - start));
            start = i + 1;
            if (sections.size() == 2) break;  // the third section runs to the end
        }
    }
    sections.push_back(format.substr(std::min(start, format.size())));
    return sections;
}

std::vector<Token> Tokenize(std::string_view section) {
    std::vector<Token> tokens;
    auto literal = [&](std::string_view text) {
        if (!tokens.empty() && tokens.back().kind == Token::Literal)
            tokens.back().text += text;
        else
            tokens.push_back(Token{Token::Literal, std::string(text)});
    };
    for (std::size_t i = 0; i < section.size();) {
        const char c = section[i];
        switch (c) {
            case '0': tokens.push_back({Token::Zero, {}}); ++i; continue;
            case '#': tokens.push_back({Token::Hash, {}}); ++i; continue;
            case '.': tokens.push_back({Token::Point, {}}); ++i; continue;
            case ',': tokens.push_back({Token::Comma, {}}); ++i; continue;
            case '%': tokens.push_back({Token::Percent, {}}); ++i; continue;
            case '\\': {
                ++i;
                if (i >= section.size()) continue;
                const std::size_t n = std::min(Utf8Length(static_cast<unsigned char>(section[i])), section.size() - i);
                literal(section.substr(i, n));
                i += n;
                continue;
            }
            case '\'':
            case '"': {
                const std::size_t end = section.find(c, i + 1);
                const std::size_t stop = end == std::string_view::npos ? section.size() : end;
                literal(section.substr(i + 1, stop - i - 1));
                i = stop == section.size() ? stop : stop + 1;
                continue;
            }
            case 'E':
            case 'e': {
                std::size_t j = i + 1;
                bool alwaysSign = false;
                if (j < section.size() && (section[j] == '+' || section[j] == '-')) alwaysSign = section[j++] == '+';
                int zeros = 0;
                while (j < section.size() && section[j] == '0') ++zeros, ++j;
                if (zeros > 0) {
                    Token t{Token::Exponent, {}};
                    t.letter = c;
                    t.alwaysSign = alwaysSign;
                    t.minDigits = zeros;
                    tokens.push_back(t);
                    i = j;
                } else {
                    literal(section.substr(i, 1));
                    ++i;
                }
                continue;
            }
            default:
                break;
        }
        if (section.substr(i).starts_with("\u2030")) {
            tokens.push_back({Token::PerMille, {}});
            i += 3;
            continue;
        }
        const std::size_t n = std::min(Utf8Length(static_cast<unsigned char>(c)), section.size() - i);
        literal(section.substr(i, n));
        i += n;
    }
    return tokens;
}

bool IsDigitToken(const Token& t) { return t.kind == Token::Zero || t.kind == Token::Hash; }

void AppendSection(std::string& out, Decimal d, const std::vector<Token>& tokens, bool showMinus) {
    std::size_t point = tokens.size(), exponentAt = tokens.size();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind == Token::Point && point == tokens.size() && exponentAt == tokens.size()) point = i;
        if (tokens[i].kind == Token::Exponent && exponentAt == tokens.size()) exponentAt = i;
    }
    const std::size_t integerEnd = std::min(point, exponentAt);

    int integerPlaceholders = 0, firstZero = -1, fractionPlaceholders = 0, minFraction = 0;
    int lastIntegerDigit = -1, scalingCommas = 0, percents = 0, perMilles = 0;
    bool grouping = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind == Token::Percent) ++percents;
        if (t.kind == Token::PerMille) ++perMilles;
        if (i < integerEnd) {
            if (IsDigitToken(t)) {
                if (t.kind == Token::Zero && firstZero < 0) firstZero = integerPlaceholders;
                ++integerPlaceholders;
                lastIntegerDigit = static_cast<int>(i);
            }
        } else if (i > point && i < exponentAt && IsDigitToken(t)) {
            ++fractionPlaceholders;
            if (t.kind == Token::Zero) minFraction = fractionPlaceholders;
        }
    }
    // Every placeholder from the first '0' on shows a digit.
    const int minInteger = firstZero < 0 ? 0 : integerPlaceholders - firstZero;
    bool seenDigit = false;
    for (std::size_t i = 0; i < integerEnd; ++i) {
        if (IsDigitToken(tokens[i])) seenDigit = true;
        if (tokens[i].kind != Token::Comma || !seenDigit) continue;
        if (static_cast<int>(i) > lastIntegerDigit)
            ++scalingCommas;
        else
            grouping = true;
    }

    if (!d.IsZero()) d.scale += 2 * percents + 3 * perMilles - 3 * scalingCommas;

    const bool scientific = exponentAt < tokens.size();
    int exponent = 0;
    if (scientific) {
        if (!d.IsZero()) {
            d.RoundAt(std::max(1, integerPlaceholders) + fractionPlaceholders);
            exponent = d.scale - integerPlaceholders;
            d.scale = integerPlaceholders;
        }
    } else {
        d.RoundAt(d.scale + fractionPlaceholders);
    }
    if (d.IsZero()) d.negative = false;

    std::string integer = d.IntegerDigits();
    if (static_cast<int>(integer.size()) < minInteger) integer.insert(0, static_cast<std::size_t>(minInteger) - integer.size(), '0');
    std::string fraction = d.FractionDigits(fractionPlaceholders);
    if (static_cast<int>(fraction.size()) < minFraction) fraction.append(static_cast<std::size_t>(minFraction) - fraction.size(), '0');

    if (showMinus && d.negative) out += '-';
    const int integerCount = static_cast<int>(integer.size());
    auto emitIntegerDigits = [&](int from, int to) {  // inclusive
        for (int k = from; k <= to; ++k) {
            out += integer[static_cast<std::size_t>(k)];
            const int left = integerCount - 1 - k;
            if (grouping && left > 0 && left % 3 == 0) out += ',';
        }
    };
    int integerSeen = 0, fractionSeen = 0;
    bool integerEmitted = integerPlaceholders > 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (!integerEmitted && i >= integerEnd) {
            emitIntegerDigits(0, integerCount - 1);
            integerEmitted = true;
        }
        switch (t.kind) {
            case Token::Zero:
            case Token::Hash:
                if (i < integerEnd) {
                    const int index = integerSeen - integerPlaceholders + integerCount;
                    if (index >= 0) emitIntegerDigits(integerSeen == 0 ? 0 : index, index);
                    ++integerSeen;
                } else if (i > point && i < exponentAt) {
                    if (fractionSeen < static_cast<int>(fraction.size())) out += fraction[static_cast<std::size_t>(fractionSeen)];
                    ++fractionSeen;
                }
                break;
            case Token::Point:
                if (i == point && !fraction.empty()) out += '.';
                break;
            case Token::Comma:
                break;
            case Token::Percent:
                out += '%';
                break;
            case Token::PerMille:
                out += "\u2030";
                break;
            case Token::Exponent:
                if (i == exponentAt) AppendExponent(out, exponent, t.letter, t.alwaysSign, t.minDigits);
                break;
            case Token::Literal:
                out += t.text;
                break;
        }
    }
    // A section without digit placeholders, point or exponent shows no digits at all ("Yes;No").
}

void AppendCustom(std::string& out, const NumericValue& v, std::string_view format) {
    Decimal d;
    if (IsInteger(v))
        d = FromInteger(v);
    else
        d = SignificantDigits(v, v.kind == NumericValue::Kind::Single ? kSingleCustomDigits : kDoubleCustomDigits);
    const auto sections = SplitSections(format);
    std::size_t section = 0;
    if (d.IsZero() && sections.size() >= 3 && !sections[2].empty())
        section = 2;
    else if (d.negative && sections.size() >= 2 && !sections[1].empty())
        section = 1;
    if (section == 0 && sections.size() >= 3 && !sections[2].empty() && !d.IsZero()) {
        // A number that rounds to zero in the first section takes the zero section.
        Decimal probe = d;
        const auto tokens = Tokenize(sections[0]);
        int fractionPlaceholders = 0;
        bool afterPoint = false;
        for (const Token& t : tokens) {
            if (t.kind == Token::Point) afterPoint = true;
            if (t.kind == Token::Exponent) break;
            if (afterPoint && IsDigitToken(t)) ++fractionPlaceholders;
        }
        probe.RoundAt(probe.scale + fractionPlaceholders);
        if (probe.IsZero()) section = 2;
    }
    AppendSection(out, d, Tokenize(sections[section]), section == 0);
}

bool IsStandardSpecifier(std::string_view s, char& letter, int& precision) {
    if (s.empty()) {
        letter = 'G';
        precision = -1;
        return true;
    }
    const unsigned char first = static_cast<unsigned char>(s[0]);
    if (!std::isalpha(first) || first >= 0x80) return false;
    if (s.size() == 1) {
        letter = s[0];
        precision = -1;
        return true;
    }
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    if (s.size() > 10) throw FormatError("Format specifier precision is too large");
    letter = s[0];
    precision = std::stoi(std::string(s.substr(1)));
    if (precision > kMaxPrecision) throw FormatError("Format specifier precision is too large");
    return true;
}

}  // namespace

void AppendNumber(std::string& out, const NumericValue& value, std::string_view specifier) {
    // NaN and the infinities have no digits, and ParseDecimal would read them as zero. They are
    // written before the specifier is examined, so even an invalid one is ignored for them.
    if (!IsInteger(value)) {
        const double v = value.floatingValue;
        if (std::isnan(v)) {
            out += "NaN";
            return;
        }
        if (std::isinf(v)) {
            out += v < 0 ? "-Infinity" : "Infinity";
            return;
        }
    }
    char letter = 'G';
    int precision = -1;
    if (IsStandardSpecifier(specifier, letter, precision))
        AppendStandard(out, value, letter, precision);
    else
        AppendCustom(out, value, specifier);
}

}  // namespace Framework
