/*
 * Formats wall-clock times in the local zone and converts them to epoch milliseconds. The *_now
 * functions read the real-time clock and pass the result to the versions that take a time, so both
 * give the same format.
 */
#include "core/clock.h"

#include <cstdlib>

#include <fmt/core.h>

namespace kernwell {
namespace {

std::timespec now() {
    std::timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

// tzset comes first because localtime_r need not reread TZ, and a changed zone would otherwise go
// unnoticed.
std::tm local_time(std::time_t seconds) {
    std::tm tm{};
    ::tzset();
    ::localtime_r(&seconds, &tm);
    return tm;
}

// Picks the shortest of 0, 3, 6 or 9 digits that loses nothing, with leading zeros kept: 5'000'000
// gives ".005" and 120'500'000 gives ".120500".
std::string fraction(long nanos) {
    if (nanos == 0) return "";
    if (nanos % 1'000'000 == 0) return fmt::format(".{:03}", nanos / 1'000'000);
    if (nanos % 1'000 == 0) return fmt::format(".{:06}", nanos / 1'000);
    return fmt::format(".{:09}", nanos);
}

// The sign is taken before the absolute value, so it survives offsets under an hour: -1800 gives
// "-00:30", and 19800 is 330 minutes, "+05:30".
std::string offset(long gmtoff_seconds) {
    const char sign = gmtoff_seconds < 0 ? '-' : '+';
    const long minutes = std::labs(gmtoff_seconds) / 60;
    return fmt::format("{}{:02}:{:02}", sign, minutes / 60, minutes % 60);
}

}  // namespace

std::string local_stamp(const std::timespec& when) {
    const std::tm tm = local_time(when.tv_sec);
    return fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string local_stamp_now() { return local_stamp(now()); }

std::string local_rfc3339(const std::timespec& when) {
    const std::tm tm = local_time(when.tv_sec);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, fraction(when.tv_nsec),
                       offset(tm.tm_gmtoff));
}

std::string local_rfc3339_now() { return local_rfc3339(now()); }

// Drops the part below a millisecond without rounding; expects a time not before 1970.
std::uint64_t epoch_millis(const std::timespec& when) {
    return static_cast<std::uint64_t>(when.tv_sec) * 1000 +
           static_cast<std::uint64_t>(when.tv_nsec) / 1'000'000;
}

std::uint64_t epoch_millis_now() { return epoch_millis(now()); }

}  // namespace kernwell
