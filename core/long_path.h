#pragma once

#include <sys/types.h>

#include <string_view>

#include "core/file_handle.h"

namespace kernwell {

// Opens a path of any length as open(2) would, links followed: a path the system refuses as longer than its
// limit is opened through its folders' descriptors, a part shorter than the limit at a time. An invalid
// handle leaves the reason in errno.
FileHandle open_any_length(std::string_view path, int flags, mode_t mode = 0);

}  // namespace kernwell
