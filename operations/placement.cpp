/*
 * Gives a filled temporary file its final name inside an open folder, and copies mode and times
 * onto an open file. The two predicates sort errors into those that mean the file system lacks a
 * feature, where another way is worth trying, and the rest. Names are resolved against the folder
 * descriptor, so a folder renamed meanwhile does not misdirect them.
 */
#include "operations/placement.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/durable_io.h"
#include "core/file_handle.h"
#include "operations/file_copy.h"
#include "operations/folder_handle.h"

namespace kernwell {
namespace {

bool not_kept(int error) { return error == EPERM || error == ENOSYS || error == EOPNOTSUPP; }

}  // namespace

bool links_unsupported(const std::error_code& error) {
    // too_many_links belongs here too: the file has reached its link limit, but a rename can still
    // work.
    return error == std::errc::operation_not_permitted || error == std::errc::function_not_supported ||
           error == std::errc::operation_not_supported || error == std::errc::too_many_links;
}

bool rename_noreplace_unsupported(const std::error_code& error) {
    // Linux answers EINVAL when the file system does not know a renameat2 flag.
    return error == std::errc::invalid_argument || error == std::errc::function_not_supported ||
           error == std::errc::operation_not_supported;
}

std::error_code rename_without_replacing(int folder, const std::string& temporary, const std::string& name) {
    if (durable_io().renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    return last_os_error();
}

std::error_code copy_mode(int target, const struct stat& status) {
    // The mask drops the file type and the setuid, setgid and sticky bits: 0104755 becomes 0755.
    if (::fchmod(target, status.st_mode & 0777) != 0 && !not_kept(errno)) return last_os_error();
    return {};
}

std::error_code copy_attributes(int target, const struct stat& status) {
    if (auto error = copy_mode(target, status)) return error;
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (::futimens(target, times) != 0 && !not_kept(errno)) return last_os_error();
    return {};
}

std::error_code claim_then_rename(int folder, const std::string& temporary, const std::string& name) {
    // O_EXCL makes the create fail with EEXIST when the name is taken, even by a dangling link.
    FileHandle claim(
        ::openat(folder, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!claim.valid()) return last_os_error();
    struct stat mine {};
    if (::fstat(claim.get(), &mine) != 0) return last_os_error();
    claim = FileHandle();
    // Only the empty file just created is ever renamed onto.
    struct stat now {};
    if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != mine.st_dev ||
        now.st_ino != mine.st_ino || now.st_size != 0)
        return std::make_error_code(std::errc::file_exists);
    // Flags 0 allow replacing, which is needed here because the claim itself occupies the name.
    if (durable_io().renameat2(folder, temporary.c_str(), folder, name.c_str(), 0) == 0) return {};
    // Saved first, since unlinkat may overwrite errno; removing the claim then frees the name
    // again.
    const std::error_code error = last_os_error();
    durable_io().unlinkat(folder, name.c_str(), 0);
    return error;
}

}  // namespace kernwell
