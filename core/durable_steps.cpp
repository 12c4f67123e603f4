/*
 * Writes a whole text to a descriptor and flushes folders, with every write and fsync going
 * through durable_io() so that an installed table sees them.
 */
#include "core/durable_steps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/durable_io.h"
#include "core/file_handle.h"

namespace kernwell {
namespace {

std::error_code errno_code() { return {errno, std::generic_category()}; }

}  // namespace

std::expected<void, std::error_code> write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = durable_io().write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno_code());
        }
        // A short write is not an error: after 3 of 10 bytes, the loop goes on with the other 7.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::error_code flush_folder(int folder) {
    if (durable_io().fsync(folder) != 0) return errno_code();
    return {};
}

std::error_code flush_folder(const std::filesystem::path& folder) {
    // A bare file name has an empty parent path, which open would reject, so it stands for the
    // current folder.
    const FileHandle dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return errno_code();
    return flush_folder(dir.get());
}

}  // namespace kernwell
