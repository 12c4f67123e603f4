#pragma once

#include <span>
#include <string_view>

namespace kernwell {

// The essential family names, lower-case, in the order they are tried.
std::span<const std::string_view> essential_families();

// The Windows core file-name stems (whole stems, or their beginnings inside a Windows font folder), in order.
std::span<const std::string_view> windows_core_stems();

}  // namespace kernwell
