// Composite and numeric formatting as the .NET runtime (Core 3.0 and later) does it, by class of
// rule, except that a custom format writes no sign for a value whose rounded digits are all zero,
// as the game's runtime does. Every expected text is worked out from the documented rules.
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "framework/text/format_error.hpp"
#include "framework/text/strings.hpp"

using Framework::FormatError;
using Framework::Strings;

namespace {

struct Case {
    const char* format;
    std::any arg;
    const char* expected;
};

void ExpectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const std::any args[] = {c.arg};
        EXPECT_EQ(Strings::Format(c.format, std::span<const std::any>(args)), c.expected) << c.format;
    }
}

TEST(NumericFormatTest, ShortestFormsSwitchToExponentOnlyBeyondTheRoundTripDigits) {
    ExpectAll({
        {"{0}", 123456789.125f, "123456790"},
        {"{0:R}", 123456789.125f, "123456790"},
        {"{0}", 1e9f, "1E+09"},
        {"{0}", 1e-5f, "1E-05"},
        {"{0}", 3.4028235e38f, "3.4028235E+38"},
        {"{0}", 1e16, "10000000000000000"},
        {"{0:R}", 1e17, "1E+17"},
        {"{0:r}", 1e17, "1e+17"},
        {"{0}", 123456789012345678.0, "1.2345678901234568E+17"},
        {"{0}", -60.0, "-60"},
        {"{0}", 0.0001, "0.0001"},
        {"{0:G}", 0.00001234, "1.234E-05"},
        {"{0:G3}", 1234.0, "1.23E+03"},
        {"{0:G4}", 1234.0, "1234"},
        {"{0:G2}", 0.000123, "0.00012"},
    });
    EXPECT_THROW(Strings::Format("{0:R}", 5), FormatError);
    EXPECT_THROW(Strings::Format("{0:r}", 5u), FormatError);
}

// Standard formats keep the sign of a negative zero and of a negative value rounded to zero; custom
// formats write it only while rounded digits remain.
TEST(NumericFormatTest, OnlyStandardFormatsSignAValueRoundedToZero) {
    ExpectAll({
        {"{0}", -0.0, "-0"},
        {"{0}", -0.0f, "-0"},
        {"{0:G3}", -0.0, "-0"},
        {"{0:F2}", -0.0, "-0.00"},
        {"{0:F2}", -0.001, "-0.00"},
        {"{0:N2}", -0.004, "-0.00"},
        {"{0:E1}", -0.0, "-0.0E+000"},
        {"{0:P0}", -0.001, "-0 %"},
        {"{0:0.#}", -0.01, "0"},
        {"{0:0.00}", -0.0, "0.00"},
        {"{0:0.00}", -0.001, "0.00"},
        {"{0:0.00}", -0.0f, "0.00"},
        {"{0:0}", -0.4, "0"},
        {"{0:0.##}MB", -0.004, "0MB"},
        {"{0:0.0E+0}", -0.0, "0.0E+0"},
        {"{0:0,}", -1.0, "0"},
        {"{0:0.00}", -0.005, "-0.01"},
        {"{0:0.##}MB", -0.005, "-0.01MB"},
        // Integers have no negative zero.
        {"{0:0,}", -1, "0"},
        {"{0:F1}", 0, "0.0"},
    });
}

TEST(NumericFormatTest, CustomSectionsChooseByTheRoundedValue) {
    ExpectAll({
        {"{0:0.00;(0.00)}", -0.001, "0.00"},
        {"{0:0.00;(0.00)}", -1.5, "(1.50)"},
        {"{0:0;(0);0.00}", 0.4, "0.00"},
        {"{0:0;(0);0.00}", -0.4, "0.00"},
        {"{0:0;(0);0.00}", 0.6, "1"},
        // The zero test sees the scaling of percent signs and scaling commas.
        {"{0:0%;(0%);zero}", 0.004, "zero"},
        {"{0:0%;(0%);zero}", 0.005, "1%"},
        {"{0:0,;(0,);zero}", 400, "zero"},
        {"{0:0,;(0,);zero}", 600, "1"},
        // A fourth section is ignored; an empty negative section falls back to the first, with a sign.
        {"{0:a;b;c;d}", 0, "c"},
        {"{0:a;b;c;d}", -1, "b"},
        {"{0:a;b;c;d}", 1, "a"},
        {"{0:0.0;;zero}", -1.5, "-1.5"},
        {"{0:0.0;;zero}", 0.0, "zero"},
    });
}

TEST(NumericFormatTest, CustomExponents) {
    ExpectAll({
        {"{0:.00e0}", -986, "-.99e3"},
        {"{0:.0e0}", 0.05, ".5e-1"},
        {"{0:0.0e0}", 0, "0.0e0"},
        {"{0:#e0}", 0, "0e0"},
        {"{0:#e0}", 5, "5e0"},
        {"{0:0E+00}", 12345, "1E+04"},
        {"{0:0.0E-00}", 12345.0, "1.2E04"},
        {"{0:0.0E-00}", 0.0012, "1.2E-03"},
        // Placeholders after the exponent still take digits; the exponent counts them as integer places.
        {"{0:0e0#}", 1234, "1e22"},
        // A scaling comma before the point divides before the exponent is found.
        {"{0:0e0,}", 1234, "1e0"},
        // Only the first exponent is one; a second is written as it stands.
        {"{0:0e0e0}", 5, "5e0e0"},
        // At most ten exponent digits.
        {"{0:0e000000000000}", 5, "5e0000000000"},
    });
}

TEST(NumericFormatTest, AlignmentAndPrecisionAreReadAsTheRuntimeReadsThem) {
    ExpectAll({
        {"[{0,3}]", std::string("\xF0\x9F\x98\x80"), "[ \xF0\x9F\x98\x80]"},  // a surrogate pair is two units
        {"[{0,-3}]", std::string("\xE4\xB8\xAD"), "[\xE4\xB8\xAD  ]"},
        {"{0:F002}", 1.5, "1.50"},
        {"{0:D0005}", 42, "00042"},
        {"{0:F00000000000002}", 1.5, "1.50"},
    });
    EXPECT_EQ(Strings::Format("{0,1000000}", 1).size(), 1000000u);
    EXPECT_EQ(Strings::Format("{0,-1000000}", 1).size(), 1000000u);
    EXPECT_THROW(Strings::Format("{0,10000000}", 1), FormatError);
    EXPECT_THROW(Strings::Format("{00000001}", 1), FormatError);  // index 1 of one argument
    EXPECT_EQ(Strings::Format("{000}", 7), "7");
}

TEST(NumericFormatTest, UnescapeRefusesOnlyTheRuntimesWordCharacters) {
    // Letters, non-spacing marks, decimal digits and connector punctuation are word characters.
    for (const char* bad : {"\\\xE4\xB8\xAD", "\\\xCC\x81", "\\\xE2\x80\xBF", "\\\xD9\xA3"})
        EXPECT_THROW(Strings::UnescapeFormat(bad), FormatError) << bad;
    // Other numbers (superscripts, Roman numerals) and symbols are escaped as they stand.
    EXPECT_EQ(Strings::UnescapeFormat("\\\xC2\xB2"), "\xC2\xB2");
    EXPECT_EQ(Strings::UnescapeFormat("\\\xE2\x85\xA0"), "\xE2\x85\xA0");
    EXPECT_EQ(Strings::UnescapeFormat("\\\xE2\x82\xAC"), "\xE2\x82\xAC");
}

}  // namespace
