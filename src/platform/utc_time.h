// A moment as a UTC calendar date and time, thread-safe: gmtime_r on POSIX, gmtime_s on Windows (whose C
// runtime has no gmtime_r).
#pragma once

#include <ctime>

namespace platform {

// The UTC date and time of when; all zero for a moment the system cannot convert.
[[nodiscard]] std::tm utcCalendar(std::time_t when);

}  // namespace platform
