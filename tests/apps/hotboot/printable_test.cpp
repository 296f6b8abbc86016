/*
 * Checks that control characters and bytes that are not valid UTF-8 come out as visible escapes
 * while printable text stays as it is, apart from a doubled backslash.
 */
#include "apps/hotboot/printable.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Printable, EscapesWhatCouldSplitARecordOrSteerATerminalAndNothingElse) {
    // The backslash is doubled so that a real backslash and n in a name cannot be mistaken for an
    // escaped newline. U+00A0 comes right after the C1 controls, so it stays.
    const std::pair<std::string, std::string> cases[] = {
        {"plain name.ab", "plain name.ab"},
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
         "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x85 \xc2\x9b", "c1 \\u0085 \\u009b"},
        {"\xc2\xa0 stays", "\xc2\xa0 stays"},
        {"back\\slash", "back\\\\slash"},
        {"bad \xff \xc3 \xe0\x80\x80 \xed\xa0\x80", "bad \\xff \\xc3 \\xe0\\x80\\x80 \\xed\\xa0\\x80"},
    };
    for (const auto& [text, printed] : cases) {
        EXPECT_EQ(Hotboot::Printable(text), printed);
        EXPECT_EQ(Hotboot::Printable(text).find('\n'), std::string::npos);
    }
    EXPECT_TRUE(Hotboot::HasControlCharacter("a\x1b"));
    EXPECT_TRUE(Hotboot::HasControlCharacter("\xc2\x85"));
    EXPECT_FALSE(Hotboot::HasControlCharacter("back\\slash \xc2\xa0"));
}

}  // namespace
