/*
 * Checks the common helpers: patterns for identity numbers and names, age bands, conversion
 * between time stamps and wall time, and the JSON form of data structures. Most tests walk a table
 * of inputs and expected answers. Those that depend on the device's zone set it through a scope
 * object first. The structures near the end list their members in Fields(), which the JSON
 * conversion uses in both directions.
 */
#include "sdk/common_utility.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "time_zone_scope.hpp"

namespace {

using namespace std::chrono;
using NetWork::SDK::CommonUtility;
using NetWork::SDK::DateTime;
using NetWork::SDK::RealIDStage;

// The result carries no zone: At(1970, 1, 1, 8) is eight o'clock on the wall, whatever TZ says.
DateTime At(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
    return local_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss);
}

std::string Birthday(year_month_day date) {
    // Eight digits and the terminating zero fit; 16 March 2010 becomes "20100316".
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    return text;
}

TEST(CommonUtilityTest, IdentityNumberPattern) {
    // The same first 17 digits pass with x, X or 1 at the end, so the last character is checked
    // for its form only and not as a check digit. The entry with a trailing newline requires the
    // whole text to match.
    const std::pair<const char*, bool> cases[] = {
        {"11010519491231002x", true},  {"11010519491231002X", true},  {"110105194912310021", true},
        {"01010519491231002x", false},  // region code starts with 0
        {"11010519491331002x", false},  // month 13
        {"1101051949123100x", false},   // 17 characters
        {"11010517491231002x", false},  // year 1749
        {"11010519491232002x", false},  // day 32
        {"11010519491231002x\n", false}, {"", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(CommonUtility::CheckIdentifire(text), ok) << text;
}

TEST(CommonUtilityTest, NamePattern) {
    // Length is counted in characters, not bytes: 2 to 16 pass, 1 and 17 fail. The middle dot is
    // allowed between characters, while a UTF-8 sequence cut after two of its three bytes is
    // refused.
    const std::pair<const char*, bool> cases[] = {
        {"张", false},          {"张三", true},       {"阿依·古丽", true},     {"张·三", true},
        {"张三abc", false},     {"张三\n", false},    {"\xE5\xBC", false},   {"一二三四五六七八九十一二三四五六", true},
        {"一二三四五六七八九十一二三四五六七", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(CommonUtility::CheckName(text), ok) << text;
}

TEST(CommonUtilityTest, AgeBandsAroundBirthdays) {
    // A fixed date keeps the table stable. The bands start at 8, 16 and 18 full years: someone
    // born on 16 March 2016 is still 7 on this day, one born on the 15th is 8. Empty text gives
    // None, but text that is no date falls into the youngest band.
    const year_month_day today = year(2024) / March / 15;
    const std::pair<const char*, RealIDStage> cases[] = {
        {"", RealIDStage::None},
        {"abcdefgh", RealIDStage::Childen},
        {"0", RealIDStage::Childen},
        {"20100316", RealIDStage::Teenager},  // fourteenth birthday tomorrow: 13
        {"20100315", RealIDStage::Teenager},  // fourteenth birthday today: 14
        {"20080315", RealIDStage::Younger},   // sixteenth birthday today
        {"20080316", RealIDStage::Teenager},  // 15 until tomorrow
        {"20060315", RealIDStage::Adult},
        {"20060316", RealIDStage::Younger},
        {"20160315", RealIDStage::Teenager},  // 8
        {"20160316", RealIDStage::Childen},   // 7
    };
    for (const auto& [text, band] : cases) EXPECT_EQ(CommonUtility::GetUserAge(text, today), band) << text;
}

TEST(CommonUtilityTest, AgeBandUsesTheDevicesLocalDate) {
    // 23:30 UTC is already the next day in Shanghai: a birthday "tomorrow" in UTC is today there.
    for (const char* zone : {"UTC", "Asia/Shanghai"}) {
        // Must come before LocalNow(), which is read in the zone set here.
        TimeZoneScope scope(zone);
        const year_month_day today(floor<days>(NetWork::SDK::LocalNow()));
        // Adding the day on the day count carries over the end of a month or year.
        const year_month_day tomorrow(local_days(today) + days(1));
        const year_month_day fourteenToday = (today.year() - years(14)) / today.month() / today.day();
        const year_month_day fourteenTomorrow = (tomorrow.year() - years(14)) / tomorrow.month() / tomorrow.day();
        EXPECT_EQ(CommonUtility::GetUserAge(Birthday(fourteenToday)), RealIDStage::Teenager) << zone;
        EXPECT_EQ(CommonUtility::GetUserAge(Birthday(fourteenTomorrow)), RealIDStage::Teenager) << zone;
        // Fourteen lies inside the band from 8 to 15, so both checks above expect the same answer.
        // Sixteen is a border, so a date that is one day off shows up as the wrong band.
        const year_month_day sixteenToday = (today.year() - years(16)) / today.month() / today.day();
        const year_month_day sixteenTomorrow = (tomorrow.year() - years(16)) / tomorrow.month() / tomorrow.day();
        EXPECT_EQ(CommonUtility::GetUserAge(Birthday(sixteenToday)), RealIDStage::Younger) << zone;
        EXPECT_EQ(CommonUtility::GetUserAge(Birthday(sixteenTomorrow)), RealIDStage::Teenager) << zone;
    }
}

TEST(CommonUtilityTest, TimeStampIsCountedFromEightOClockWallTime) {
    // Wall-clock arithmetic: the zone of the device does not enter.
    for (const char* zone : {"UTC", "Asia/Shanghai"}) {
        TimeZoneScope scope(zone);
        // The stamp is the wall time minus 08:00 on 1 January 1970, so midnight of that day gives
        // -28800. 9 February 2024, 20:00, is 19762 days and 12 hours later: 19762 * 86400 + 43200
        // = 1707480000.
        EXPECT_EQ(CommonUtility::GetTimeStamp(At(1970, 1, 1, 8, 0, 10)), 10) << zone;
        EXPECT_EQ(CommonUtility::GetTimeStamp(At(1970, 1, 1, 0)), -8 * 3600) << zone;
        EXPECT_EQ(CommonUtility::GetTimeStamp(At(2024, 2, 9, 20)), 1707480000) << zone;
    }
    // Halves go to the even second.
    EXPECT_EQ(CommonUtility::GetTimeStamp(At(1970, 1, 1, 8, 0, 2) + milliseconds(500)), 2);
    // 3.5 becomes 4, which rules out cutting off the fraction; 2.5 becoming 2 above rules out
    // rounding halves up.
    EXPECT_EQ(CommonUtility::GetTimeStamp(At(1970, 1, 1, 8, 0, 3) + milliseconds(500)), 4);
    EXPECT_EQ(CommonUtility::GetTimeStamp(At(1970, 1, 1, 8, 0, 3) + milliseconds(499)), 3);
    // About 4.1 billion seconds, more than a signed 32-bit number holds; the call throws and does
    // not wrap around.
    EXPECT_THROW(CommonUtility::GetTimeStamp(At(2100, 1, 1)), std::out_of_range);
}

TEST(CommonUtilityTest, DateTimeFromStampIsLocalEpochPlusSeconds) {
    {
        // This direction does use the zone, so it reverses GetTimeStamp only where local time is
        // eight hours ahead of UTC. In UTC the stamp 1707480000 reads 12:00, and turning that back
        // would give 1707451200.
        TimeZoneScope scope("Asia/Shanghai");
        EXPECT_EQ(CommonUtility::GetDateTime(0), At(1970, 1, 1, 8));
        EXPECT_EQ(CommonUtility::GetDateTime(1707480000), At(2024, 2, 9, 20));
        EXPECT_EQ(CommonUtility::GetDateTime("1707480000"), At(2024, 2, 9, 20));
    }
    {
        TimeZoneScope scope("UTC");
        EXPECT_EQ(CommonUtility::GetDateTime(1707480000), At(2024, 2, 9, 12));
        EXPECT_EQ(CommonUtility::GetDateTime("-60"), At(1969, 12, 31, 23, 59));
    }
    // The cast gives all list elements one type; a bare nullptr would stop the deduction. The text
    // must be a number as a whole: a leading space, a fraction or trailing letters are refused.
    for (const char* bad : {static_cast<const char*>(nullptr), "", "12a", "1.5", " 10"})
        EXPECT_THROW(CommonUtility::GetDateTime(bad), std::invalid_argument) << (bad ? bad : "null");
    // Well formed but too large for 64 bits, hence a different exception type from the texts
    // above.
    EXPECT_THROW(CommonUtility::GetDateTime("99999999999999999999"), std::out_of_range);
}

struct Inner {
    std::string code;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return FieldList(Field("code", &Inner::code));
    }
};
struct Base {
    std::string game_id;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return FieldList(Field("game_id", &Base::game_id));
    }
};
// Its Fields() hides the one in Base, so the inherited list has to be joined in explicitly. Base
// comes first, which puts game_id at the front of the JSON text.
struct Body : Base {
    std::optional<std::string> account;
    std::int32_t type = 0;
    Inner inner;
    static constexpr auto Fields() {
        using namespace Framework::Data;
        return std::tuple_cat(Base::Fields(), FieldList(Field("account", &Body::account), Field("type", &Body::type),
                                                        Field("inner", &Body::inner)));
    }
};

TEST(CommonUtilityTest, DataToJsonAndBack) {
    Body body;
    body.game_id = "g";
    body.type = 3;
    body.inner.code = "c\"1";
    // Members appear in the order of Fields(). An optional without a value is written as "", and
    // the quote inside code is escaped.
    EXPECT_EQ(CommonUtility::DataToJson(body), R"({"game_id":"g","account":"","type":3,"inner":{"code":"c\"1"}})");
    // Order does not matter when reading: the unknown "extra" is skipped, and the absent game_id
    // stays empty.
    const Body back = CommonUtility::JsonToData<Body>(R"({"type":7,"inner":{"code":"x"},"extra":1,"account":"a"})");
    EXPECT_EQ(back.type, 7);
    EXPECT_EQ(back.account, "a");
    EXPECT_EQ(back.inner.code, "x");
    EXPECT_EQ(back.game_id, "");
    EXPECT_THROW(CommonUtility::JsonToData<Body>("{\"type\":"), std::invalid_argument);
}

}  // namespace
