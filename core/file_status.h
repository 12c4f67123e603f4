#pragma once

#include <filesystem>

namespace kernwell {

// True when a status query on the path succeeds, links followed; whether it is a folder is not checked.
bool path_exists(const std::filesystem::path& path);

}  // namespace kernwell
