/*
 * Checks which days count as rest days and which hour allows login, using fixed local dates in
 * 2024. Dates are set at noon unless a case gives another hour.
 */
#include "sdk/holiday_utility.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using NetWork::SDK::DateTime;
using NetWork::SDK::HolidayUtility;

DateTime Day(int y, unsigned m, unsigned d, int hour = 12) {
    return local_days(year(y) / month(m) / day(d)) + hours(hour);
}

TEST(HolidayUtilityTest, RestDaysFollowTheTablesAndTheWeekday) {
    // A listed date overrides its weekday: Sunday 4 February is a working day, Wednesday 1 May a
    // holiday. Unlisted Fridays and Sundays are rest days, and Thursday at 23:00 still counts as
    // Thursday.
    struct Case {
        DateTime date;
        bool rest;
        const char* why;
    } cases[] = {
        {Day(2024, 2, 4), false, "Sunday working day"},
        {Day(2024, 2, 9), true, "Friday holiday"},
        {Day(2024, 5, 1), true, "Wednesday holiday"},
        {Day(2024, 5, 8), false, "plain Wednesday"},
        {Day(2024, 10, 12), false, "Saturday working day"},
        {Day(2024, 5, 10), true, "plain Friday"},
        {Day(2024, 5, 12), true, "plain Sunday"},
        {Day(2024, 5, 9, 23), false, "plain Thursday late evening"},
    };
    for (const auto& c : cases) EXPECT_EQ(HolidayUtility::CheckHoliday(c.date), c.rest) << c.why;
}

TEST(HolidayUtilityTest, LoginHourIsTwentyOClock) {
    const DateTime day = Day(2024, 5, 8, 0);
    // The window includes 20:00:00 and ends just before 21:00:00.
    EXPECT_FALSE(HolidayUtility::CheckLoginTime(day + hours(19) + minutes(59) + seconds(59)));
    EXPECT_TRUE(HolidayUtility::CheckLoginTime(day + hours(20)));
    EXPECT_TRUE(HolidayUtility::CheckLoginTime(day + hours(20) + minutes(59) + seconds(59)));
    EXPECT_FALSE(HolidayUtility::CheckLoginTime(day + hours(21)));
}

}  // namespace
