#include "operations/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace kernwell {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Kernel-side copy where the file systems allow it, plain reads and writes otherwise.
std::expected<void, std::error_code> copy_content(int from, int to) {
    off_t in = 0;
    off_t out = 0;
    for (;;) {
        const ssize_t n = ::copy_file_range(from, &in, to, &out, 1 << 30, 0);
        if (n == 0) return {};
        if (n > 0) continue;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM)
            break;
        return std::unexpected(last_error());
    }
    std::array<char, 1 << 16> buffer;
    for (;;) {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), in);
        if (n == 0) return {};
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        in += n;
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::pwrite(to, buffer.data() + written, static_cast<size_t>(n - written), out);
            if (w < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(last_error());
            }
            written += w;
            out += w;
        }
    }
}

std::expected<void, std::error_code> flush_folder_of(const std::filesystem::path& target) {
    const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || ::fsync(dir.get()) != 0) return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> fill(int source, int target, const std::filesystem::path& target_path,
                                          bool flush) {
    struct stat st {};
    if (::fstat(source, &st) != 0) return std::unexpected(last_error());
    if (auto copied = copy_content(source, target); !copied) return copied;
    if (::fchmod(target, st.st_mode & 0777) != 0) return std::unexpected(last_error());
    if (flush && ::fsync(target) != 0) return std::unexpected(last_error());
    if (flush) return flush_folder_of(target_path);
    return {};
}

}  // namespace

std::expected<FileHandle, std::error_code> open_regular_file(const std::filesystem::path& path) {
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return std::unexpected(last_error());
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return std::unexpected(last_error());
    if (S_ISDIR(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    return file;
}

// By hand: the standard copy neither flushes nor tells whether a failed call created the target it leaves
// behind.
std::expected<void, std::error_code> copy_into_new_file(const FileHandle& source,
                                                        const std::filesystem::path& target, bool flush) {
    FileHandle out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) return std::unexpected(last_error());
    auto filled = fill(source.get(), out.get(), target, flush);
    if (filled && ::close(out.release()) != 0) filled = std::unexpected(last_error());
    if (!filled) {
        out = FileHandle();
        ::unlink(target.c_str());
    }
    return filled;
}

}  // namespace kernwell
