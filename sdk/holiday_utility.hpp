#pragma once

#include <array>
#include <string_view>

#include "sdk/date_time.hpp"

namespace NetWork::SDK {

// Rest days and the play hour of the minor-protection rules. The tables cover 2024.
class HolidayUtility {
public:
    static const std::array<std::string_view, 29> holiDays;
    static const std::array<std::string_view, 8> workDays;

    // Whether the date is a rest day: Monday to Thursday only when it is a public holiday; Friday
    // to Sunday unless it is a working weekend day.
    static bool CheckHoliday(DateTime dateTime);
    // True from 20:00:00 to 20:59:59 of the device's local time.
    static bool CheckLoginTime();
    static bool CheckLoginTime(DateTime localTime);
};

}  // namespace NetWork::SDK
