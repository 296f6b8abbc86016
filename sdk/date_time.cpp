/*
 * Turns a system-clock instant into zone-less wall-clock time by splitting it into local calendar
 * fields and reassembling them.
 */
#include "sdk/date_time.hpp"

#include <ctime>

namespace NetWork::SDK {

DateTime ToLocal(std::chrono::system_clock::time_point instant) {
    using namespace std::chrono;
    // Flooring keeps the remainder non-negative before 1970 too: -0.5 s splits into -1 s and +0.5
    // s.
    const auto seconds = floor<std::chrono::seconds>(instant);
    const std::time_t t = system_clock::to_time_t(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    const local_days day = local_days(year(local.tm_year + 1900) / (local.tm_mon + 1) / local.tm_mday);
    return DateTime(day.time_since_epoch() + hours(local.tm_hour) + minutes(local.tm_min) +
                    std::chrono::seconds(local.tm_sec) + (instant - seconds));
}

DateTime LocalNow() { return ToLocal(std::chrono::system_clock::now()); }

}  // namespace NetWork::SDK
