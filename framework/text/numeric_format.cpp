/*
 * Turns a number into text in two stages: the value becomes a string of decimal digits with a
 * scale, and a writer then lays those digits out. Hexadecimal skips the first stage and works on
 * the bits. AppendNumber is the entry; it writes NaN and the infinities itself, passes a letter
 * with an optional precision to AppendStandard and other specifiers to AppendCustom. There,
 * ReadSection has to run before WriteSection, because the number is scaled and rounded to the
 * layout it finds. Calls share no state beyond the output string they append to.
 */
#include "framework/text/numeric_format.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "framework/text/format_error.hpp"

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
// zero has no digits. A floating-point zero keeps its sign in the standard forms ("-0", "-0.00");
// an integer's does not, and the custom forms drop it.
struct Decimal {
    bool negative = false;
    // Set when the digits were parsed from printf or to_chars text; it lets ClearZeroSign leave
    // the sign of -0.0 alone.
    bool floating = false;
    // 123.45 is held as "12345" with scale 3, and 0.00123 as "123" with scale -2.
    std::string digits;
    int scale = 0;

    bool IsZero() const { return digits.empty(); }
    void ClearZeroSign() {
        if (IsZero() && !floating) negative = false;
    }

    // Restores the form that the other methods rely on, such as IsZero testing for an empty
    // string. Dropping a leading zero lowers the scale by one: "00123" with scale 3 becomes "123"
    // with scale 1, both 1.23. Trailing zeros add no value, so their removal leaves the scale as
    // it is.
    void Normalize() {
        std::size_t lead = 0;
        while (lead < digits.size() && digits[lead] == '0') ++lead;
        digits.erase(0, lead);
        scale -= static_cast<int>(lead);
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
        if (digits.empty()) scale = 0;
        ClearZeroSign();
    }

    // Keeps `count` leading digits, rounding half away from zero on the digits held.
    void RoundAt(int count) {
        if (count >= static_cast<int>(digits.size())) return;
        // The cut lies left of the place before the first digit, so the value is less than half a
        // unit there: 0.004 to one decimal gives -2 + 1 = -1 and becomes zero. A count of 0 goes
        // on, since 0.05 to one decimal must still round up to 0.1.
        if (count < 0) {
            digits.clear();
            Normalize();
            return;
        }
        const bool up = digits[static_cast<std::size_t>(count)] >= '5';
        digits.resize(static_cast<std::size_t>(count));
        // A carry turns trailing nines into zeros, which would be trimmed anyway, so they are
        // dropped and the digit before them is raised: "1996" cut to three digits becomes "2",
        // scale unchanged.
        if (up) {
            while (!digits.empty() && digits.back() == '9') digits.pop_back();
            // No digit is left to take the carry, so the number gains a place: 9.96 cut to two
            // digits becomes "1" with scale 2, which is 10.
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

    // Empty for values below 1, where callers put in their own "0". Places past the digits held
    // are filled by DigitAt: "12" with scale 4 gives "1200".
    std::string IntegerDigits() const {
        std::string out;
        for (int i = 0; i < scale; ++i) out += DigitAt(i);
        return out;
    }
    // Fraction digits, at most `count`, exactly as held (already rounded).
    std::string FractionDigits(int count) const {
        std::string out;
        for (int i = 0; i < count; ++i) {
            // With a negative scale the first indexes are negative and DigitAt gives '0' for them,
            // so 0.005, held as "5" with scale -2, yields "005".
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
    d.floating = true;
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
        // std::from_chars accepts a minus sign but no plus; without this step "+02" would leave
        // the exponent at 0.
        if (i < text.size() && text[i] == '+') ++i;
        std::from_chars(text.data() + i, text.data() + text.size(), exponent);
    }
    // The digits before the point give the scale, and the exponent shifts it: "-1.2345e+02" has
    // one such digit, so 1 + 2 = 3 with "12345", which is -123.45. Without a point, the digits
    // count as all integer.
    d.scale = (pointPosition < 0 ? static_cast<int>(d.digits.size()) : pointPosition) + exponent;
    d.Normalize();
    return d;
}

Decimal FromInteger(const NumericValue& v) {
    Decimal d;
    if (v.kind == NumericValue::Kind::Signed) {
        d.negative = v.signedValue < 0;
        // Subtracting in unsigned arithmetic wraps instead of overflowing, so the smallest 64-bit
        // value gets its magnitude 9223372036854775808, which has no signed 64-bit form.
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
    if (IsInteger(v)) return FromInteger(v);
    // Up to 309 integer digits of a double, the point and the decimals.
    std::array<char, kMaxGeneratedDecimals + 320> buffer;
    // Past 400 decimals the text stops at 400, and AppendFixed fills the remaining places with
    // zeros.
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
    // %e puts one digit before the point, so `count` significant digits need a precision of count
    // - 1.
    std::snprintf(buffer.data(), buffer.size(), "%.*e", std::min(count, kMaxGeneratedDecimals) - 1, v.floatingValue);
    return ParseDecimal(buffer.data());
}

// The shortest digits that read back as the same value.
Decimal ShortestDigits(const NumericValue& v) {
    if (IsInteger(v)) return FromInteger(v);
    char buffer[64];
    std::to_chars_result r{};
    // The cast back to float matters: 0.1f is 1e-01 as a float, but the same value as a double
    // needs 1.0000000149011612e-01 to read back.
    if (v.kind == NumericValue::Kind::Single)
        r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(v.floatingValue), std::chars_format::scientific);
    else
        r = std::to_chars(buffer, buffer + sizeof buffer, v.floatingValue, std::chars_format::scientific);
    return ParseDecimal(std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)));
}

// A comma follows a digit when the number of digits still to come is a non-zero multiple of three:
// in 1234567 that is after the 1 (six left) and the 4 (three left), giving 1,234,567.
void AppendGrouped(std::string& out, const std::string& integerDigits) {
    const std::size_t n = integerDigits.size();
    for (std::size_t i = 0; i < n; ++i) {
        out += integerDigits[i];
        const std::size_t left = n - 1 - i;
        if (left > 0 && left % 3 == 0) out += ',';
    }
}

void AppendFixed(std::string& out, Decimal d, int decimals, bool grouped) {
    // Keeps the integer digits plus the decimals. Digits that FixedDigits has already rounded to
    // this many places pass through unchanged, so they are not rounded twice.
    d.RoundAt(d.scale + decimals);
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
        // Normalize has trimmed trailing zeros, so 1.5 under F3 arrives with the fraction "5" and
        // gets its two zeros back here.
        out.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
    }
}

// A minus is written for any negative exponent, a plus only on request. minDigits pads and does
// not cut: 5 with 'E', a sign and three digits gives E+005.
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
    if (d.negative) out += '-';
    out += d.DigitAt(0);
    std::string fraction;
    for (int i = 1; i <= fractionDigits; ++i) {
        // Without padding the fraction ends at the last digit held; with it DigitAt supplies
        // zeros, so 1500 under E3 is 1.500E+003.
        if (!padFraction && i >= static_cast<int>(d.digits.size())) break;
        fraction += d.DigitAt(i);
    }
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    // The scale puts the point before the first digit, while here it stands after it, hence scale
    // - 1. Zero has scale 0 and would otherwise show an exponent of -1.
    AppendExponent(out, d.IsZero() ? 0 : d.scale - 1, letter, true, minExponentDigits);
}

// Shortest round-trip digits switch to exponent notation only beyond the digits a value of the
// type may need to round-trip (9 for float, 17 for double) or beyond the digits it has.
constexpr int kSingleRoundTripDigits = 9;
constexpr int kDoubleRoundTripDigits = 17;

void AppendGeneral(std::string& out, const NumericValue& v, int precision, bool lower) {
    Decimal d;
    int maxDigits = 0;
    // A precision of 0 counts as none, which is how 'R' asks for the shortest digits.
    if (precision <= 0) {
        d = ShortestDigits(v);
        if (IsInteger(v))
            maxDigits = std::numeric_limits<int>::max();  // integers never switch by default
        else
            maxDigits = std::max(static_cast<int>(d.digits.size()),
                                 v.kind == NumericValue::Kind::Single ? kSingleRoundTripDigits : kDoubleRoundTripDigits);
    } else {
        d = SignificantDigits(v, precision);
        maxDigits = precision;
    }
    if (d.negative) out += '-';
    int digPos = d.scale;
    // The scale decides the notation. As doubles, 1e20 has scale 21, above 17, and becomes 1E+20;
    // 0.0001 has scale -3 and stays plain; 0.00001 has -4 and becomes 1E-05.
    const bool scientific = !d.IsZero() && (digPos > maxDigits || digPos < -3);
    if (scientific) digPos = 1;
    std::size_t cur = 0;
    if (digPos > 0) {
        // Places past the digits held get zeros, as in 1200, held as "12" with scale 4. Afterwards
        // `cur` stands at the first fraction digit, if there is one.
        for (; digPos > 0; --digPos) out += cur < d.digits.size() ? d.digits[cur++] : '0';
    } else {
        out += '0';
    }
    if (cur < d.digits.size() || digPos < 0) {
        out += '.';
        // A negative position counts the zeros between the point and the first digit: 0.001 has
        // scale -2 and gets two.
        for (; digPos < 0; ++digPos) out += '0';
        out.append(d.digits, cur);
    }
    if (scientific) AppendExponent(out, d.scale - 1, lower ? 'e' : 'E', true, 2);
}

void AppendHex(std::string& out, const NumericValue& v, int precision, bool lower) {
    std::uint64_t bits = v.kind == NumericValue::Kind::Signed ? static_cast<std::uint64_t>(v.signedValue) : v.unsignedValue;
    // Widening to 64 bits extends the sign, so the bits are cut back to the value's own width: -1
    // in 4 bytes gives FFFFFFFF, not sixteen Fs. Eight bytes must skip this, as shifting a 64-bit
    // value by 64 is undefined.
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
            // The precision is a minimum number of digits and does not count the sign: -5 under D3
            // is -005. An absent precision is -1 and adds nothing.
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
            // Percent moves the point two places, so two more decimals are needed before the
            // shift: 0.12345 under P1 is rounded to 0.123, its scale goes from 0 to 2, and 12.3 %
            // is written.
            Decimal d = FixedDigits(v, decimals + 2);
            // Zero has to keep scale 0, or IntegerDigits would give "00" for it.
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
            if (IsInteger(v)) throw FormatError("Format specifier 'R' applies to floating-point numbers only");
            AppendGeneral(out, v, 0, lower);
            return;
        default:
            throw FormatError(std::string("Format specifier was invalid: '") + letter + "'");
    }
}

// ---- custom formats -------------------------------------------------------------------------
//
// A custom format is read the way the reference runtime reads it: one pass over the chosen section
// counts its placeholders, point, grouping and scaling commas, percent and per-mille signs and
// exponent, the number is scaled and rounded to what the section shows, and a second pass writes
// the section with the digits. A value that rounds to zero is written by the zero section when
// there is one. At most three sections count; anything after a third ';' is ignored.

constexpr std::string_view kPerMille = "\u2030";

// Reads the length from the lead byte's high bits. A byte that cannot lead counts as one, so a
// scan still moves on; callers clamp the length to what is left of the format.
std::size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

// Where section `which` (0, 1 or 2) starts; 0 when the format has no such non-empty section.
std::size_t FindSection(std::string_view format, int which) {
    // 0 can double as "not found" because a later section has at least one ';' before it.
    if (which == 0) return 0;
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i++];
        // Quoted and escaped semicolons do not end a section. ReadSection and WriteSection skip
        // them by the same rules, and the three must agree on where a section stops.
        if (c == '\'' || c == '"') {
            while (i < format.size() && format[i++] != c) {
            }
        } else if (c == '\\') {
            if (i < format.size()) i += std::min(Utf8Length(static_cast<unsigned char>(format[i])), format.size() - i);
        } else if (c == ';') {
            if (--which != 0) continue;
            // An empty section falls back to the first: in "0.0;;zero" section 1 gives 0, while
            // section 2 starts at index 5.
            return i < format.size() && format[i] != ';' ? i : 0;
        }
    }
    return 0;
}

// `at` is the index just after the 'E'. A zero must stand there, directly or behind one sign, so
// the E of "0E+0" starts an exponent and that of "0 EUR" is plain text.
bool ExponentFollows(std::string_view format, std::size_t at) {
    return (at < format.size() && format[at] == '0') ||
           (at + 1 < format.size() && (format[at] == '+' || format[at] == '-') && format[at + 1] == '0');
}

// What ReadSection finds out about one section. For "#,##0.00" digitCount is 6, decimalPos 4,
// firstDigit 3, lastDigit 6, and grouping is set.
struct SectionLayout {
    int digitCount = 0;     // '0' and '#' placeholders, wherever they stand
    int decimalPos = -1;    // placeholders before the first point
    int firstDigit = std::numeric_limits<int>::max();  // placeholders before the first '0'
    int lastDigit = 0;      // placeholders up to and including the last '0'
    bool scientific = false;
    bool grouping = false;
    int scaleAdjust = 0;    // powers of ten from percent, per-mille and scaling commas
};

SectionLayout ReadSection(std::string_view format, std::size_t start) {
    SectionLayout s;
    // The placeholder count at the latest run of commas, and that run's length. Whether the run
    // groups or scales is settled after the loop, once the point's position is known.
    int thousandPos = -1, thousandCount = 0;
    std::size_t i = start;
    while (i < format.size()) {
        const char c = format[i++];
        if (c == ';') break;
        switch (c) {
            case '#': ++s.digitCount; break;
            case '0':
                if (s.firstDigit == std::numeric_limits<int>::max()) s.firstDigit = s.digitCount;
                s.lastDigit = ++s.digitCount;
                break;
            case '.':
                if (s.decimalPos < 0) s.decimalPos = s.digitCount;
                break;
            case ',':
                if (s.digitCount > 0 && s.decimalPos < 0) {
                    // A comma at the same placeholder count lengthens the run. One that comes
                    // after further placeholders shows that the earlier run stood between digits,
                    // so it means grouping.
                    if (thousandPos >= 0) {
                        if (thousandPos == s.digitCount) {
                            ++thousandCount;
                            break;
                        }
                        s.grouping = true;
                    }
                    thousandPos = s.digitCount;
                    thousandCount = 1;
                }
                break;
            case '%': s.scaleAdjust += 2; break;
            case '\'':
            case '"':
                while (i < format.size() && format[i++] != c) {
                }
                break;
            case '\\':
                if (i < format.size()) i += std::min(Utf8Length(static_cast<unsigned char>(format[i])), format.size() - i);
                break;
            case 'E':
            case 'e':
                if (ExponentFollows(format, i)) {
                    // The exponent's zeros are consumed here so that they do not count as
                    // placeholders.
                    while (++i < format.size() && format[i] == '0') {
                    }
                    s.scientific = true;
                }
                break;
            default:
                if (format.substr(i - 1).starts_with(kPerMille)) {
                    s.scaleAdjust += 3;
                    i += kPerMille.size() - 1;
                }
                break;
        }
    }
    if (s.decimalPos < 0) s.decimalPos = s.digitCount;
    if (thousandPos >= 0) {
        // Commas directly before the point, or after the last placeholder when there is no point,
        // divide by 1000 each: "0,," has a scaleAdjust of -6 and shows 1234567 as 1. A run
        // elsewhere means grouping.
        if (thousandPos == s.decimalPos)
            s.scaleAdjust -= 3 * thousandCount;
        else
            s.grouping = true;
    }
    return s;
}

// Writes the section starting at `start` with the digits of `d` (already scaled and rounded).
void WriteSection(std::string& out, const Decimal& d, std::string_view format, std::size_t start,
                  const SectionLayout& s, bool firstSection) {
    const std::size_t valueStart = out.size();
    // Turns both limits into places counted from the point: the highest integer place that must
    // show a zero, and minus the number of forced decimals. For "#,##0.00" these are 4 - 3 = 1 and
    // 4 - 6 = -2.
    const int firstDigit = s.firstDigit < s.decimalPos ? s.decimalPos - s.firstDigit : 0;
    const int lastDigit = s.lastDigit > s.decimalPos ? s.decimalPos - s.lastDigit : 0;
    // digPos is the place about to be written: 1 for units, 0 for the first decimal. A positive
    // `adjust` counts digits without a placeholder, a negative one placeholders that the number
    // does not reach. Under "#,##0", 12345 starts with 5 and 1, and 12 with 4 and -2. In
    // scientific form the digits fill the placeholders from the left, so nothing is adjusted.
    int digPos = s.scientific ? s.decimalPos : std::max(d.scale, s.decimalPos);
    int adjust = s.scientific ? 0 : d.scale - s.decimalPos;

    // Integer positions after which a group separator follows (3, 6, 9, ...), taken from the top.
    std::vector<int> separators;
    if (s.grouping) {
        // Places that stay blank must not earn a comma: 12 under "#,##0" has 4 - 2 = 2 places and
        // no separator. Forced zeros do count, through firstDigit, so "0,000" gives 0,012.
        const int totalDigits = digPos + std::min(adjust, 0);
        const int numDigits = std::max(firstDigit, totalDigits);
        for (int group = 3; numDigits > group; group += 3) separators.push_back(group);
    }
    auto digitWritten = [&] {
        // Has to run after a digit is written and before digPos drops: the comma follows the digit
        // at place 4, 7 and so on, and the highest pending place is at the back.
        if (!separators.empty() && digPos > 1 && digPos == separators.back() + 1) {
            out += ',';
            separators.pop_back();
        }
    };
    std::size_t cur = 0;
    auto more = [&] { return cur < d.digits.size(); };

    // The number's own minus goes with the first section; a separate negative section has to spell
    // out its sign.
    if (d.negative && firstSection && d.scale != 0) out += '-';
    bool decimalWritten = false;
    bool exponentPending = s.scientific;
    std::size_t i = start;
    while (i < format.size()) {
        const char c = format[i++];
        if (c == ';') break;
        // Digits without a placeholder all go out ahead of the first one: 12345 under "#-##" gives
        // 123-45. A point triggers this too, so ".00" shows 12.5 as 12.50.
        if (adjust > 0 && (c == '#' || c == '0' || c == '.')) {
            while (adjust > 0) {
                out += more() ? d.digits[cur++] : '0';
                digitWritten();
                --digPos;
                --adjust;
            }
        }
        switch (c) {
            case '#':
            case '0': {
                char digit = 0;
                // The number has no digit for this place. From the first '0' placeholder on a zero
                // is shown, before it nothing: 12 under "#000" gives 012. With a negative scale
                // this carries on past the point, as for 0.05 under "0.00".
                if (adjust < 0) {
                    ++adjust;
                    digit = digPos <= firstDigit ? '0' : 0;
                } else {
                    // Once the digits run out, zeros continue only as far as the last '0'
                    // placeholder: 1.5 under "0.00#" gives 1.50.
                    digit = more() ? d.digits[cur++] : digPos > lastDigit ? '0' : 0;
                }
                if (digit) {
                    out += digit;
                    digitWritten();
                }
                --digPos;
                break;
            }
            case '.':
                if (digPos != 0 || decimalWritten) break;  // a second point is not echoed
                // The point needs a '0' placeholder behind it or digits still to write, so 3 under
                // "0.##" gives 3 with no trailing point.
                if (lastDigit < 0 || (s.decimalPos < s.digitCount && more())) {
                    out += '.';
                    decimalWritten = true;
                }
                break;
            case '%': out += '%'; break;
            // Commas have already taken effect through `separators` or the scale, so they write
            // nothing.
            case ',': break;
            case '\'':
            case '"':
                while (i < format.size() && format[i] != c) out += format[i++];
                if (i < format.size()) ++i;
                break;
            case '\\':
                if (i < format.size()) {
                    const std::size_t n = std::min(Utf8Length(static_cast<unsigned char>(format[i])), format.size() - i);
                    out.append(format.substr(i, n));
                    i += n;
                }
                break;
            case 'E':
            case 'e': {
                // The first exponent in the section is the real one; a later one is copied as
                // text.
                if (exponentPending && ExponentFollows(format, i)) {
                    bool alwaysSign = false;
                    int minDigits = 0;
                    if (format[i] == '0')
                        ++minDigits;
                    else
                        alwaysSign = format[i] == '+';
                    while (++i < format.size() && format[i] == '0') ++minDigits;
                    minDigits = std::min(minDigits, 10);
                    // decimalPos digits stand before the point and the exponent covers the rest:
                    // 1234 under "0.0E+0" has scale 4 and decimalPos 1, giving 1.2E+3.
                    AppendExponent(out, d.IsZero() ? 0 : d.scale - s.decimalPos, c, alwaysSign, minDigits);
                    exponentPending = false;
                } else {
                    out += c;
                    if (i < format.size() && (format[i] == '+' || format[i] == '-')) out += format[i++];
                    while (i < format.size() && format[i] == '0') out += format[i++];
                }
                break;
            }
            default:
                // Multi-byte characters, the per-mille sign included, pass through here byte by
                // byte; none of their bytes equals an ASCII case above.
                out += c;
                break;
        }
    }
    // At scale 0 the sign waits until the section has written something and is then put in front
    // of it: -0.5 under "0.0" first yields 0.5.
    if (d.negative && firstSection && d.scale == 0 && out.size() > valueStart) out.insert(valueStart, 1, '-');
}

void AppendCustom(std::string& out, const NumericValue& v, std::string_view format) {
    Decimal d;
    if (IsInteger(v))
        d = FromInteger(v);
    else
        d = SignificantDigits(v, v.kind == NumericValue::Kind::Single ? kSingleCustomDigits : kDoubleCustomDigits);
    std::size_t section = FindSection(format, d.IsZero() ? 2 : d.negative ? 1 : 0);
    SectionLayout layout;
    // Runs at most twice. A value that rounds to zero moves to the zero section, whose layout must
    // be read afresh, and the zero test then ends the loop: 0.4 under "0;-0;none" gives none.
    while (true) {
        layout = ReadSection(format, section);
        if (d.IsZero()) {
            d.ClearZeroSign();
            break;
        }
        // Scaling has to come before rounding: 0.126 under "0%" becomes 12.6 and then 13, whereas
        // rounding first would leave 0.
        d.scale += layout.scaleAdjust;
        // Scientific form keeps one digit per placeholder. Otherwise the integer digits are kept
        // plus one for each placeholder after the point: 1234.5 under "0.00" allows 4 + 3 - 1 = 6.
        d.RoundAt(layout.scientific ? layout.digitCount : d.scale + layout.digitCount - layout.decimalPos);
        if (d.IsZero()) {
            const std::size_t zeroSection = FindSection(format, 2);
            if (zeroSection != section) {
                section = zeroSection;
                continue;
            }
        }
        break;
    }
    // Unlike the standard forms, a custom form shows no sign for a value with no digits left.
    if (d.IsZero()) d.negative = false;
    WriteSection(out, d, format, section, layout, section == 0);
}

// Returns false for a specifier that has to be read as a custom format: "F2" is standard, "0.00"
// and "F2;" are not. A precision of -1 means that none was given, which differs from 0: F writes
// two decimals, F0 none.
bool IsStandardSpecifier(std::string_view s, char& letter, int& precision) {
    if (s.empty()) {
        letter = 'G';
        precision = -1;
        return true;
    }
    const unsigned char first = static_cast<unsigned char>(s[0]);
    // The second test keeps out bytes of non-ASCII characters, which isalpha may accept in some C
    // locales.
    if (!std::isalpha(first) || first >= 0x80) return false;
    if (s.size() == 1) {
        letter = s[0];
        precision = -1;
        return true;
    }
    // The rest is checked for digits before the value is built, so that "D99999x" goes to the
    // custom path instead of throwing for its precision.
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    // Leading zeros are allowed ("F002" is "F2"); the value is what counts.
    int value = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        value = value * 10 + (s[i] - '0');
        // Tested after each digit, so the value never passes 100009 and a long run of digits
        // cannot overflow it.
        if (value > kMaxPrecision) throw FormatError("Format specifier precision is too large");
    }
    letter = s[0];
    precision = value;
    return true;
}

}  // namespace

void AppendNumber(std::string& out, const NumericValue& value, std::string_view specifier) {
    // NaN and the infinities have no decimal digits, so they are written before the specifier is
    // looked at; even 'X', which throws for other floating-point values, yields NaN here.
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
