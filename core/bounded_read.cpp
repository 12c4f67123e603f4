/*
 * Reads a whole file into a string under a byte limit, returning failures as error codes.
 * read_regular_file opens the path, checks type and size on the open descriptor, then hands it to
 * read_bounded, which counts the bytes again as they arrive.
 */
#include "core/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/file_handle.h"

namespace kernwell {
namespace {

std::error_code errno_code() { return {errno, std::generic_category()}; }
std::error_code too_large() { return std::make_error_code(std::errc::file_too_large); }

}  // namespace

std::expected<std::string, std::error_code> read_bounded(int fd, std::size_t limit) {
    std::string text;
    char buffer[1 << 14];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return text;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno_code());
        }
        // text never grows past limit, so the subtraction can't wrap. With a limit of 9, a first
        // read of 10 bytes gives 10 > 9 - 0 and is refused before anything is appended.
        if (static_cast<std::size_t>(n) > limit - text.size()) return std::unexpected(too_large());
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path,
                                                              std::size_t limit) {
    // O_NONBLOCK lets the open of a FIFO return without a writer, so the type check below gets its
    // turn.
    const FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) return std::unexpected(errno_code());
    struct stat st {};
    // Asking the descriptor, not the path, describes the very file that will be read.
    if (::fstat(file.get(), &st) != 0) return std::unexpected(errno_code());
    if (S_ISDIR(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    if (static_cast<unsigned long long>(st.st_size) > limit) return std::unexpected(too_large());
    return read_bounded(file.get(), limit);
}

}  // namespace kernwell
