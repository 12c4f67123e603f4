/*
 * Answers questions about paths with stat or lstat and turns a failed query into an empty
 * optional, so the yes/no helpers report false on any error, not just for a missing file. Paths
 * too long for one call go through their opened parent folder instead.
 */
#include "core/file_status.h"

#include <fcntl.h>

#include "core/long_path.h"

namespace kernwell {
namespace {

// A path too long for one call is looked up from its folder, opened in pieces.
std::optional<struct stat> long_path_status(const std::filesystem::path& path, int flags) {
    // O_PATH is enough for a descriptor that only anchors fstatat, and it needs no read permission
    // on the folder.
    const FileHandle folder = open_long_folder(path.parent_path(), O_PATH);
    struct stat st {};
    if (!folder.valid() || ::fstatat(folder.get(), path.filename().c_str(), &st, flags) != 0)
        return std::nullopt;
    return st;
}

}  // namespace

std::optional<struct stat> file_status(const std::filesystem::path& path) {
    if (too_long_for_one_call(path)) return long_path_status(path, 0);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st;
}

std::optional<struct stat> link_status(const std::filesystem::path& path) {
    // With this flag fstatat reports a final link itself, matching lstat below.
    if (too_long_for_one_call(path)) return long_path_status(path, AT_SYMLINK_NOFOLLOW);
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
