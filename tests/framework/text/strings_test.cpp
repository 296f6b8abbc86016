/*
 * Checks the text helpers that fill composite formats, join texts and resolve backslash escapes.
 * Format and Join build their result in one shared buffer and return a copy. UnescapeFormat
 * formats first and resolves escapes in the outcome. The tables pair an input with its exact text,
 * and the remaining tests cover failures, non-finite numbers and the buffer itself.
 */
#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "framework/core/shared_variable.hpp"
#include "framework/text/strings.hpp"

using Framework::FormatError;
using Framework::Strings;

namespace {

struct FormatCase {
    const char* format;
    // The argument's type matters as much as its value: 100 and 100.0f take different paths, and D
    // and X accept integers only.
    std::vector<std::any> args;
    const char* expected;
};

class StringsFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(StringsFormatTest, FormatsLikeTheLauncherTexts) {
    const auto& c = GetParam();
    EXPECT_EQ(Strings::Format(c.format, std::span<const std::any>(c.args)), c.expected) << c.format;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StringsFormatTest,
    ::testing::Values(
        // Launcher dialog and progress texts.
        FormatCase{"{0:0.##}MB/{1:0.##}MB", {1.5, 2.0}, "1.5MB/2MB"},
        FormatCase{"{0:0.##}MB/{1:0.##}MB", {1.0 / 3.0, 1048576.0 * 3 / 1048576}, "0.33MB/3MB"},
        FormatCase{"{0:f2}%", {100}, "100.00%"},
        FormatCase{"{0:f2}%", {100.0f}, "100.00%"},
        FormatCase{"{0:f2}%", {137.0f / 1.37f * 0.5f}, "50.00%"},
        FormatCase{"{0}%", {75}, "75%"},
        FormatCase{"\xE6\xA3\x80\xE6\xB5\x8B\xE5\x88\xB0\xE6\x9B\xB4\xE6\x96\xB0\xEF\xBC\x88{0:0.#}MB\xEF\xBC\x89", {12.345}, "\xE6\xA3\x80\xE6\xB5\x8B\xE5\x88\xB0\xE6\x9B\xB4\xE6\x96\xB0\xEF\xBC\x88" "12.3MB\xEF\xBC\x89"},
        FormatCase{"{0:0.#}MB", {0.04}, "0MB"},
        FormatCase{"{0:0.#}MB", {0.05}, "0.1MB"},
        FormatCase{"{0:0.##}MB/s", {1.005}, "1.01MB/s"},
        FormatCase{"{0}KB/s", {512}, "512KB/s"},
        FormatCase{"{0}G", {std::string("1.2")}, "1.2G"},
        FormatCase{"{0}x{1}", {2400, 1080}, "2400x1080"},
        FormatCase{"\xE3\x80\x90{0}\xE3\x80\x91\n{1}\n", {1001, std::string("trace")}, "\xE3\x80\x90" "1001\xE3\x80\x91\ntrace\n"},
        // Values without a format.
        FormatCase{"{0} {1} {2} {3}", {true, false, std::any(), nullptr}, "True False  "},
        FormatCase{"{0}/{1}/{2}", {1.5f, 0.1, 1e15}, "1.5/0.1/1000000000000000"},
        FormatCase{"{0}|{1}|{2}", {0.0001, 0.00001, 123456789012345.0}, "0.0001|1E-05|123456789012345"},
        FormatCase{"{0}|{1}", {1e7f, 1234567.0f}, "10000000|1234567"},
        FormatCase{"{0}|{1}", {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::min()},
                   "18446744073709551615|-9223372036854775808"},
        FormatCase{"{0}", {'c'}, "c"},
        // Braces, repeats, alignment.
        FormatCase{"{{{0}}} {0}", {7}, "{7} 7"},
        FormatCase{"[{0,5}][{0,-5}]", {42}, "[   42][42   ]"},
        FormatCase{"[{0,4}]", {std::string("\xE4\xB8\xAD")}, "[   \xE4\xB8\xAD]"},
        FormatCase{"[{0, 6 :F1}]", {3.14159}, "[   3.1]"},
        // Standard numeric formats.
        FormatCase{"{0:D5}|{1:D}|{2:d3}", {42, -42, 7u}, "00042|-42|007"},
        FormatCase{"{0:X}|{0:x4}|{1:X}|{2:X2}", {255, -1, std::uint8_t{10}}, "FF|00ff|FFFFFFFF|0A"},
        FormatCase{"{0:F}|{0:F0}|{1:F3}|{2:F1}", {2.5, -1.0005, -0.04}, "2.50|2|-1.000|-0.0"},
        FormatCase{"{0:N}|{1:N0}|{2:N1}", {1234567.891, -9876543, 999.95}, "1,234,567.89|-9,876,543|1,000.0"},
        FormatCase{"{0:P}|{1:P0}|{2:P1}", {0.125, 1, -0.5}, "12.50 %|100 %|-50.0 %"},
        FormatCase{"{0:G}|{0:G3}|{1:G2}|{2:g4}", {1234.5678, 12345, 0.000012345}, "1234.5678|1.23E+03|1.2E+04|1.234e-05"},
        FormatCase{"{0:E}|{0:e2}|{1:E0}", {1234.5678, 0}, "1.234568E+003|1.23e+003|0E+000"},
        FormatCase{"{0:F20}|{1:N0}|{2:0.########}", {0.1, 1e20, 0.1f}, "0.10000000000000000555|100,000,000,000,000,000,000|0.1"},
        // Custom numeric formats.
        FormatCase{"{0:0.00}|{0:#.#}|{1:#.##}|{1:0.#}", {1.0, 0}, "1.00|1||0"},
        FormatCase{"{0:00.000}|{1:#,##0}|{2:#,#}", {3.5, 1234567, 0}, "03.500|1,234,567|"},
        FormatCase{"{0:0,}|{0:0,,.0}|{1:0%}|{2:0.0\u2030}", {12345678, 0.256, 0.0125}, "12346|12.3|26%|12.5\u2030"},
        FormatCase{"{0:(###) ###-####}", {5551234567LL}, "(555) 123-4567"},
        FormatCase{"{0:0.0;(0.0);zero}|{1:0.0;(0.0);zero}|{2:0.0;(0.0);zero}|{3:0.0;(0.0);zero}",
                   {1.25, -1.25, 0, 0.01}, "1.3|(1.3)|zero|zero"},
        FormatCase{"{0:0.#}|{1:#0}|{2:'#'0\\%}", {-0.01, -7, 5}, "0|-7|#5%"},
        FormatCase{"{0:Yes;No;None}|{1:Yes;No;None}|{2:Yes;No;None}|{3:ab}|{4:.00}", {5, -5, 0, 7.5, 1.5},
                   "Yes|No|None|ab|1.50"},
        FormatCase{"{0:0.0E+00}|{1:0.###E0}", {12345.0, 0.000123}, "1.2E+04|1.23E-4"},
        // Texts and booleans ignore format specifiers.
        FormatCase{"{0:0.00}|{1:X}", {std::string("abc"), true}, "abc|True"}));

TEST(StringsTest, MalformedFormatsAndMissingArgumentsReachTheCaller) {
    // The one argument given is valid for index 0, so each of these fails by its syntax alone. The
    // two checks after the loop have sound syntax but name an argument that was not passed.
    for (const char* bad : {"{", "}", "{0", "{a}", "{0,}", "{0:0{}", "{ 0}", "x}y", "{0,-}"})
        EXPECT_THROW(Strings::Format(bad, 1), FormatError) << bad;
    EXPECT_THROW(Strings::Format("{1}", 1), FormatError);
    EXPECT_THROW(Strings::Format("{0}"), FormatError);
    // D and X are integer formats and 1.5 is a double, while Z is no format at all.
    for (const char* bad : {"{0:Z}", "{0:D}", "{0:X2}"}) EXPECT_THROW(Strings::Format(bad, 1.5), FormatError) << bad;
    EXPECT_EQ(Strings::Format("plain"), "plain");
}

// A number that is not finite ignores its format: neither F2 nor 0.0 adds digits to the word.
TEST(StringsTest, NonFiniteNumbers) {
    EXPECT_EQ(Strings::Format("{0}|{1:F2}|{2:0.0}", std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), -std::numeric_limits<float>::infinity()),
              "NaN|Infinity|-Infinity");
}

// An empty any and a null pointer add nothing, so "a" and "c" meet directly. A number is refused
// rather than converted, unlike in Format.
TEST(StringsTest, JoinConcatenatesTextsAndRejectsOthers) {
    EXPECT_EQ(Strings::Join("a", "_", std::string("b")), "a_b");
    EXPECT_EQ(Strings::Join("a", std::any(), nullptr, std::string_view("c")), "ac");
    EXPECT_THROW(Strings::Join("a", 1), std::invalid_argument);
}

// The order matters. Format first grows the buffer past 5000 characters, then the one-letter Join
// must leave that capacity as it is. Join also overwrites the buffer, so the later comparison
// would fail if the first result still pointed into it.
TEST(StringsTest, FormatAndJoinShareOneBufferThatKeepsItsCapacity) {
    auto& sb = Framework::SharedVariable::Instance().stringBuilder();
    EXPECT_GE(sb.capacity(), static_cast<std::size_t>(Framework::SharedVariable::Capacity));
    const std::string big(5000, 'x');
    const std::string first = Strings::Format("{0}", big);
    const std::size_t grown = sb.capacity();
    EXPECT_GE(grown, 5000u);
    EXPECT_EQ(Strings::Join("a"), "a");
    EXPECT_EQ(sb.capacity(), grown);
    EXPECT_EQ(first, big);  // results are copies, not views of the buffer
}

struct UnescapeCase {
    const char* text;
    // A std::string rather than a C string, because one expected text contains a zero byte, at
    // which a C string would end.
    std::string expected;
};

class StringsUnescapeTest : public ::testing::TestWithParam<UnescapeCase> {};

TEST_P(StringsUnescapeTest, ResolvesEscapes) {
    EXPECT_EQ(Strings::UnescapeFormat(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StringsUnescapeTest,
    ::testing::Values(UnescapeCase{"a\\nb\\tc\\rd\\fe\\vf\\ag\\eh\\bi", "a\nb\tc\rd\fe\vf\ag\x1B" "h\bi"},
                      UnescapeCase{"\\\\ \\. \\[ \\\" \\/", "\\ . [ \" /"},
                      UnescapeCase{"\\u4e2d\\x41\\x7a", "\xE4\xB8\xAD" "Az"},
                      UnescapeCase{"\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},
                      UnescapeCase{"\\101\\0\\7x\\1234", std::string("A\0\ax" "S4", 6)},
                      UnescapeCase{"\\cA\\cz", "\x01\x1A"},
                      UnescapeCase{"\\\xEF\xBC\x88", "\xEF\xBC\x88"},
                      UnescapeCase{"no escapes", "no escapes"}));

TEST(StringsTest, UnescapeFormatFormatsThenUnescapes) {
    // The update question: a line break written as an escape in the text.
    EXPECT_EQ(Strings::UnescapeFormat("\xE6\x98\xAF\xE5\x90\xA6\xE4\xB8\x8B\xE8\xBD\xBD\xEF\xBC\x88{0:0.#}MB\xEF\xBC\x89\\n\xEF\xBC\x88wifi\xEF\xBC\x89", 3.25),
              "\xE6\x98\xAF\xE5\x90\xA6\xE4\xB8\x8B\xE8\xBD\xBD\xEF\xBC\x88" "3.3MB\xEF\xBC\x89\n\xEF\xBC\x88wifi\xEF\xBC\x89");
    // Escapes are resolved after the arguments are in place, so a backslash inside an argument is
    // read as an escape too. An argument containing \q would therefore make the call fail.
    EXPECT_EQ(Strings::UnescapeFormat("{0}", std::string("a\\tb")), "a\tb");
}

TEST(StringsTest, UnrecognisedEscapesFail) {
    for (const char* bad : {"\\q", "\\8", "\\_", "\\x4", "\\u12", "\\", "\\c", "\\c1", "\\\xE4\xB8\xAD"})
        EXPECT_THROW(Strings::UnescapeFormat(bad), FormatError) << bad;
}

}  // namespace
