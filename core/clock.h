#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Local wall-clock stamps for snapshot names and records.
namespace kernwell {

// The local time as "%Y%m%d_%H%M%S", e.g. 20240102_030405.
std::string local_stamp(const std::timespec& when);
std::string local_stamp_now();

// The local time in RFC 3339 with a numeric offset (never "Z"); a fraction of 3, 6 or 9 digits only when
// non-zero.
std::string local_rfc3339(const std::timespec& when);
std::string local_rfc3339_now();

// Whole milliseconds since the Unix epoch.
std::uint64_t epoch_millis(const std::timespec& when);
std::uint64_t epoch_millis_now();

}  // namespace kernwell
