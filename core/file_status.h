#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>

// Status queries on paths, the one set of stat wrappers of every layer.
namespace kernwell {

// The status of the file the path names, links followed; nothing when the query fails.
std::optional<struct stat> file_status(const std::filesystem::path& path);
// The status of the path itself: a link is reported as a link.
std::optional<struct stat> link_status(const std::filesystem::path& path);

// True when a status query on the path succeeds, links followed; whether it is a folder is not checked.
bool path_exists(const std::filesystem::path& path);
// A regular file or a folder, links followed.
bool is_regular_file(const std::filesystem::path& path);
bool is_folder(const std::filesystem::path& path);

}  // namespace kernwell
