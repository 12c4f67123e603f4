#include "operations/operation_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace kernwell {

std::expected<OperationLock, std::error_code> OperationLock::take(
    const std::filesystem::path& snapshot_folder) {
    const auto path = snapshot_folder / kLockFileName;
    FileHandle file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    // An immutable or read-only folder that already holds the lock file still lets us lock it.
    if (!file.valid() && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        const int refused = errno;
        file = FileHandle(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        // No lock file to fall back on: the reason is the folder's refusal, not the missing file.
        if (!file.valid() && errno == ENOENT) errno = refused;
    }
    if (!file.valid()) return std::unexpected(std::error_code(errno, std::generic_category()));
    while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK)
            return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    return OperationLock(std::move(file));
}

}  // namespace kernwell
