/*
 * TZ belongs to the whole process, so nested scopes must end in reverse order.
 */
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

// Sets TZ for one test and puts the previous value back.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone) {
        // Copied, since setenv may invalidate the pointer; no value means TZ was unset and must be
        // removed again.
        if (const char* old = std::getenv("TZ")) _previous = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZoneScope() {
        if (_previous) setenv("TZ", _previous->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    std::optional<std::string> _previous;
};
