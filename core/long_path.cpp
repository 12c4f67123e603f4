#include "core/long_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace kernwell {
namespace {

// The pieces of path, each shorter than PATH_MAX and cut at separators; the first keeps a leading "/".
std::vector<std::string> pieces_of(const std::string& path) {
    std::vector<std::string> pieces;
    std::string piece;
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t next = path.find('/', at + 1);
        if (next == std::string::npos) next = path.size();
        const std::string part = path.substr(at, next - at);
        if (!piece.empty() && piece.size() + part.size() >= PATH_MAX - 1) {
            pieces.push_back(piece);
            piece.clear();
        }
        // A piece after the first starts below the folder before it.
        piece += piece.empty() && !pieces.empty() && part.front() == '/' ? part.substr(1) : part;
        at = next;
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

// The name under which parent lists child, or nothing.
std::optional<std::string> name_in(int parent, const struct stat& child) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(
        ::fdopendir(::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), &::closedir);
    if (!dir) return std::nullopt;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(parent, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == child.st_dev &&
            st.st_ino == child.st_ino)
            return std::string(name);
    }
    return std::nullopt;
}

}  // namespace

bool too_long_for_one_call(const std::filesystem::path& path) { return path.native().size() >= PATH_MAX; }

FileHandle open_long_folder(const std::filesystem::path& path, int flags) {
    FileHandle current;
    for (const auto& piece : pieces_of(path.native())) {
        const int base = current.valid() ? current.get() : AT_FDCWD;
        FileHandle next(::openat(base, piece.c_str(), flags | O_DIRECTORY | O_CLOEXEC));
        if (!next.valid()) return FileHandle();
        current = std::move(next);
    }
    return current;
}

std::optional<std::string> folder_path_by_walking_up(int folder) {
    std::vector<std::string> names;
    FileHandle current(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    for (;;) {
        struct stat here {};
        if (!current.valid() || ::fstat(current.get(), &here) != 0) return std::nullopt;
        FileHandle parent(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat above {};
        if (!parent.valid() || ::fstat(parent.get(), &above) != 0) return std::nullopt;
        if (above.st_dev == here.st_dev && above.st_ino == here.st_ino) break;
        auto name = name_in(parent.get(), here);
        if (!name) return std::nullopt;
        names.push_back(std::move(*name));
        current = std::move(parent);
    }
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) path += "/" + *name;
    return path.empty() ? std::string("/") : path;
}

}  // namespace kernwell
