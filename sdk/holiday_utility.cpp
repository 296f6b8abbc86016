/*
 * Answers two questions about a wall-clock time: whether its date is a rest day and whether it
 * falls in the play hour. The weekday picks which of two fixed date tables is searched, so a date
 * in neither table is judged by its weekday alone.
 */
#include "sdk/holiday_utility.hpp"

#include <algorithm>
#include <cstdio>

namespace NetWork::SDK {

const std::array<std::string_view, 29> HolidayUtility::holiDays = {
    "20240101", "20240209", "20240210", "20240211", "20240212", "20240213", "20240214", "20240215",
    "20240216", "20240217", "20240404", "20240405", "20240406", "20240501", "20240502", "20240503",
    "20240504", "20240505", "20240610", "20240915", "20240916", "20240917", "20241001", "20241002",
    "20241003", "20241004", "20241005", "20241006", "20241007"};

const std::array<std::string_view, 8> HolidayUtility::workDays = {
    "20240204", "20240218", "20240407", "20240428", "20240511", "20240914", "20240929", "20241012"};

bool HolidayUtility::CheckHoliday(DateTime dateTime) {
    using namespace std::chrono;
    const local_days day = floor<days>(dateTime);
    const year_month_day date(day);
    char text[16];
    // Zero padding gives the form the tables use: 4 February 2024 becomes "20240204".
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    const std::string_view key(text);
    const weekday dayOfWeek(day);
    const bool fridayToSunday = dayOfWeek == Friday || dayOfWeek == Saturday || dayOfWeek == Sunday;
    // Sunday 20240204 is in workDays and gives false; Monday 20240212 skips this branch and is
    // found in holiDays.
    if (fridayToSunday) return std::find(workDays.begin(), workDays.end(), key) == workDays.end();
    return std::find(holiDays.begin(), holiDays.end(), key) != holiDays.end();
}

bool HolidayUtility::CheckLoginTime() { return CheckLoginTime(LocalNow()); }

bool HolidayUtility::CheckLoginTime(DateTime localTime) {
    using namespace std::chrono;
    const auto sinceMidnight = localTime - floor<days>(localTime);
    // Flooring to whole hours makes 20:59:59.9 count as 20, while 21:00:00 is already outside.
    return floor<hours>(sinceMidnight) == hours(20);
}

}  // namespace NetWork::SDK
