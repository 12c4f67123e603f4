/*
 * Keeps a file tied to open descriptors from the moment it is opened until its source is deleted.
 * Both ways of opening take the status from the descriptor, not the path, and store it as the
 * file's identity. Before a delete, the name is looked up again in the held folder and compared
 * with that identity, and the unlink goes through the same folder descriptor. The byte comparison
 * at the end stands apart and works on any two open files.
 */
#include "operations/source_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/durable_io.h"
#include "core/long_path.h"
#include "operations/folder_handle.h"

namespace kernwell {

// The nanoseconds let a rewrite of equal size within the same second show. The change time is left
// out, so a new mode or owner does not count as a change.
bool same_file_state(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::expected<SourceFile, std::error_code> SourceFile::open(const std::filesystem::path& path) {
    // A path that ends in a slash has an empty filename, and "." and ".." name folders, so none of
    // them can be a file to delete later.
    const std::string name = path.filename().native();
    if (name.empty() || name == "." || name == "..")
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    // Search permission is all the folder needs: it is only the base of the open and the delete.
    const auto parent = path.parent_path();
    // A bare name such as "Font.ttf" has no parent and is opened relative to the working folder.
    FileHandle folder(too_long_for_one_call(parent) ? open_long_folder(parent, O_PATH)
                                                    : FileHandle(::open(parent.empty() ? "." : parent.c_str(),
                                                                        O_PATH | O_DIRECTORY | O_CLOEXEC)));
    if (!folder.valid()) return std::unexpected(last_os_error());
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before its type could be checked.
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    FileHandle file(::openat(folder.get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) return std::unexpected(last_os_error());
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return std::unexpected(last_os_error());
    if (S_ISDIR(status.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    if (!S_ISREG(status.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    return SourceFile(std::move(folder), name, std::move(file), status);
}

// O_NOFOLLOW makes the open itself fail on a link. A folder gets the plain invalid_argument here,
// where open() tells it apart.
std::expected<SourceFile, std::error_code> SourceFile::open_at(FileHandle folder, const std::string& name) {
    FileHandle file(
        ::openat(folder.get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid()) return std::unexpected(last_os_error());
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return std::unexpected(last_os_error());
    if (!S_ISREG(status.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    return SourceFile(std::move(folder), name, std::move(file), status);
}

std::optional<std::string> SourceFile::real_path() const {
    // The test below reads the errno this call leaves, so nothing that could change it may come
    // between them.
    if (auto real = real_path_of(file_)) return real;
    // The kernel names no path longer than a page: the file's folder is found by walking up from it.
    if (errno != ENAMETOOLONG) return std::nullopt;
    auto folder = folder_path_by_walking_up(folder_.get());
    if (!folder) return std::nullopt;
    // For the root, the folder is dropped to give "/Font.ttf" and not "//Font.ttf".
    return (*folder == "/" ? "" : *folder) + "/" + name_;
}

bool SourceFile::unchanged() const {
    struct stat now {};
    // The link is not followed, so a file opened through a link is reported as changed and the
    // link is kept. A name that is gone counts as changed too.
    if (::fstatat(folder_.get(), name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISREG(now.st_mode) && same_file_state(now, status_);
}

std::expected<bool, std::error_code> SourceFile::remove_if_unchanged() const {
    if (!unchanged()) return false;
    if (durable_io().unlinkat(folder_.get(), name_.c_str(), 0) != 0) return std::unexpected(last_os_error());
    return true;
}

}  // namespace kernwell

namespace kernwell {

bool same_content(const FileHandle& a, const FileHandle& b) {
    struct stat sa {};
    struct stat sb {};
    if (::fstat(a.get(), &sa) != 0 || ::fstat(b.get(), &sb) != 0 || sa.st_size != sb.st_size) return false;
    std::vector<char> left(1 << 16), right(1 << 16);
    // Two empty files skip the loop and are equal. pread takes its own offset, so the read
    // positions of the descriptors stay where they were.
    for (off_t at = 0; at < sa.st_size;) {
        const ssize_t n = ::pread(a.get(), left.data(), left.size(), at);
        // Zero bytes before the expected size means that the file has shrunk, which counts as
        // different.
        if (n <= 0) return false;
        // A read may return less than asked: if a gives 65,536 bytes and b first 40,000, the loop
        // fetches the other 25,536 before comparing.
        for (ssize_t got = 0; got < n;) {
            const ssize_t m =
                ::pread(b.get(), right.data() + got, static_cast<std::size_t>(n - got), at + got);
            if (m <= 0) return false;
            got += m;
        }
        if (std::memcmp(left.data(), right.data(), static_cast<std::size_t>(n)) != 0) return false;
        at += n;
    }
    return true;
}

}  // namespace kernwell
