/*
 * Reaches folders whose paths exceed PATH_MAX by going from descriptor to descriptor.
 * open_any_length tries a plain open first and goes by parts after ENAMETOOLONG, while
 * open_long_folder goes by parts at once. folder_path_by_walking_up works the other way and builds
 * a path from an open folder.
 */
#include "core/long_path.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/folder_listing.h"

namespace kernwell {
namespace {

// The folder through parts of whole names, each shorter than PATH_MAX, each opened relative to the last.
FileHandle open_folder_by_parts(std::string_view folder, int flags) {
    const int part_flags = flags | O_DIRECTORY | O_CLOEXEC;
    FileHandle at(::open(folder.starts_with('/') ? "/" : ".", part_flags));
    std::size_t from = 0;
    while (at.valid()) {
        while (from < folder.size() && folder[from] == '/') ++from;
        // The slashes are skipped because openat looks up a part that begins with one from the
        // root and ignores the descriptor.
        if (from == folder.size()) break;
        std::size_t end = folder.size();
        if (end - from >= PATH_MAX) {
            // A part has at most PATH_MAX - 1 bytes, which leaves room for the closing null. With
            // PATH_MAX 4096 and from 1, the cut lies at 4096 at the latest, giving 4095 bytes.
            end = folder.rfind('/', from + PATH_MAX - 1);
            if (end == std::string_view::npos || end <= from) {
                errno = ENAMETOOLONG;  // one name longer than any path: no file system has it
                return FileHandle();
            }
        }
        const std::string part(folder.substr(from, end - from));
        // openat runs before the assignment, so the previous folder is still open during the call.
        // A failure leaves at invalid and ends the loop.
        at = FileHandle(::openat(at.get(), part.c_str(), part_flags));
        from = end;
    }
    return at;
}

// The name under which parent lists child, or nothing.
std::optional<std::string> name_in(int parent, const struct stat& child) {
    // A new open gives the listing its own read position and leaves parent usable for fstatat.
    FileHandle listed(::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const FolderListing dir = open_listing(listed);
    if (!dir) return std::nullopt;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // Device and inode together identify the folder, also at a mount point, where the inode in
        // the directory entry can differ. Links are not followed, or a link to child could pass
        // for its name.
        if (::fstatat(parent, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == child.st_dev &&
            st.st_ino == child.st_ino)
            return std::string(name);
    }
    return std::nullopt;
}

}  // namespace

// PATH_MAX counts the closing null, so a path of exactly that many bytes is already too long.
bool too_long_for_one_call(const std::filesystem::path& path) { return path.native().size() >= PATH_MAX; }

FileHandle open_any_length(std::string_view path, int flags, mode_t mode) {
    const std::string whole(path);
    FileHandle direct(::open(whole.c_str(), flags, mode));
    if (direct.valid() || errno != ENAMETOOLONG) return direct;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return direct;
    // O_PATH needs no read permission on the folders, just as an ordinary lookup does not.
    const FileHandle folder = open_folder_by_parts(path.substr(0, slash), O_PATH);
    if (!folder.valid()) return FileHandle();
    return FileHandle(::openat(folder.get(), whole.c_str() + slash + 1, flags, mode));
}

FileHandle open_long_folder(const std::filesystem::path& path, int flags) {
    return open_folder_by_parts(path.native(), flags);
}

std::optional<std::string> folder_path_by_walking_up(int folder) {
    std::vector<std::string> names;
    // The loop works on a duplicate, so the caller keeps its own descriptor.
    FileHandle current(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    for (;;) {
        struct stat here {};
        if (!current.valid() || ::fstat(current.get(), &here) != 0) return std::nullopt;
        FileHandle parent(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat above {};
        if (!parent.valid() || ::fstat(parent.get(), &above) != 0) return std::nullopt;
        // The root is its own parent, which ends the climb.
        if (above.st_dev == here.st_dev && above.st_ino == here.st_ino) break;
        auto name = name_in(parent.get(), here);
        if (!name) return std::nullopt;
        names.push_back(std::move(*name));
        current = std::move(parent);
    }
    std::string path;
    // Names were collected from the deepest up: for /a/b they are b, a, so they are joined in
    // reverse.
    for (auto name = names.rbegin(); name != names.rend(); ++name) path += "/" + *name;
    return path.empty() ? std::string("/") : path;
}

}  // namespace kernwell
