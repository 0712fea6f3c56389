/*
 * Converts a moment to UTC calendar fields with POSIX gmtime_r, all zero on failure.
 */
#include "platform/utc_time.h"

namespace platform {

std::tm utcCalendar(std::time_t when) {
    std::tm utc{};
    if (::gmtime_r(&when, &utc) == nullptr) return {};
    return utc;
}

}  // namespace platform
