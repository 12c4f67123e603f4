#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/file_handle.h"

// Paths longer than the kernel takes in one call (PATH_MAX): they are reached in pieces, each shorter than
// the limit and opened from the folder before it, with links followed as a whole-path lookup would.
namespace kernwell {

// True for a path that one system call cannot take.
bool too_long_for_one_call(const std::filesystem::path& path);

// Opens a path of any length as open(2) would, links followed: a path the system refuses as longer than its
// limit is opened through its folders' descriptors. An invalid handle leaves the reason in errno.
FileHandle open_any_length(std::string_view path, int flags, mode_t mode = 0);

// Opens the folder path (flags as for open, O_DIRECTORY added) piece by piece; an invalid handle with errno
// set on failure.
FileHandle open_long_folder(const std::filesystem::path& path, int flags);

// Where an open folder lies, found by walking up through ".." and looking each folder up in its parent: for
// a folder whose path is too long for the kernel to name.
std::optional<std::string> folder_path_by_walking_up(int folder);

}  // namespace kernwell
