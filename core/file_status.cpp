#include "core/file_status.h"

namespace kernwell {

std::optional<struct stat> file_status(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st;
}

std::optional<struct stat> link_status(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return st;
}

bool path_exists(const std::filesystem::path& path) { return file_status(path).has_value(); }

bool is_regular_file(const std::filesystem::path& path) {
    const auto st = file_status(path);
    return st && S_ISREG(st->st_mode);
}

bool is_folder(const std::filesystem::path& path) {
    const auto st = file_status(path);
    return st && S_ISDIR(st->st_mode);
}

}  // namespace kernwell
