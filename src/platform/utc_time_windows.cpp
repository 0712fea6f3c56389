/*
 * Converts through gmtime_s, which takes the output first and returns nonzero on failure.
 */
#include "platform/utc_time.h"

namespace platform {

std::tm utcCalendar(std::time_t when) {
    std::tm utc{};
    if (::gmtime_s(&utc, &when) != 0) return {};
    return utc;
}

}  // namespace platform
