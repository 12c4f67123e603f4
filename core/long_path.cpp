#include "core/long_path.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kernwell {
namespace {

// The folder through parts of whole names, each shorter than PATH_MAX, each opened relative to the last.
FileHandle open_folder_by_parts(std::string_view folder) {
    constexpr int part_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    FileHandle at(::open(folder.starts_with('/') ? "/" : ".", part_flags));
    std::size_t from = 0;
    while (at.valid()) {
        while (from < folder.size() && folder[from] == '/') ++from;
        if (from == folder.size()) break;
        std::size_t end = folder.size();
        if (end - from >= PATH_MAX) {
            end = folder.rfind('/', from + PATH_MAX - 1);
            if (end == std::string_view::npos || end <= from) {
                errno = ENAMETOOLONG;  // one name longer than any path: no file system has it
                return FileHandle();
            }
        }
        const std::string part(folder.substr(from, end - from));
        at = FileHandle(::openat(at.get(), part.c_str(), part_flags));
        from = end;
    }
    return at;
}

}  // namespace

FileHandle open_any_length(std::string_view path, int flags, mode_t mode) {
    const std::string whole(path);
    FileHandle direct(::open(whole.c_str(), flags, mode));
    if (direct.valid() || errno != ENAMETOOLONG) return direct;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return direct;
    const FileHandle folder = open_folder_by_parts(path.substr(0, slash));
    if (!folder.valid()) return FileHandle();
    return FileHandle(::openat(folder.get(), whole.c_str() + slash + 1, flags, mode));
}

}  // namespace kernwell
