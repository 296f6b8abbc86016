#pragma once

#include <chrono>

namespace NetWork::SDK {

// A wall-clock date and time without a zone, as the device shows it.
using DateTime = std::chrono::local_time<std::chrono::system_clock::duration>;

// The device's current local date and time (in the zone of TZ / the system).
DateTime LocalNow();

// Converts a wall-clock time to the instant it names in the device's current zone and back,
// through the C library (mktime / localtime_r), so TZ is honoured.
DateTime ToLocal(std::chrono::system_clock::time_point instant);

}  // namespace NetWork::SDK
