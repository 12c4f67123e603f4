/*
 * Opens folders as descriptors and turns descriptors or partly missing paths into real paths.
 * open_folder gives the starting handle, and open_subfolders walks down from it one component at a
 * time, creating folders on request. Failed system calls there are reported through last_os_error,
 * while real_path_of returns nothing on failure and resolved_path falls back to a path worked out
 * from the text alone.
 */
#include "operations/folder_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "core/long_path.h"

namespace kernwell {

// Call it straight after the failed call, before another one can overwrite errno. The generic
// category lets the result compare equal to std::errc values.
std::error_code last_os_error() { return {errno, std::generic_category()}; }

std::expected<FileHandle, std::error_code> open_folder(const std::filesystem::path& path) {
    // open fails on an empty string, so an empty path is taken as the current folder.
    FileHandle folder(too_long_for_one_call(path) ? open_long_folder(path, O_RDONLY)
                                                  : FileHandle(::open(path.empty() ? "." : path.c_str(),
                                                                      O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!folder.valid()) return std::unexpected(last_os_error());
    return folder;
}

std::expected<FileHandle, std::error_code> open_subfolders(const FileHandle& base,
                                                           const std::filesystem::path& relative,
                                                           bool create) {
    // Works on a duplicate, so the walk can replace its handle at each level while base stays open
    // for the caller. An empty relative path returns this duplicate.
    FileHandle current(::fcntl(base.get(), F_DUPFD_CLOEXEC, 0));
    if (!current.valid()) return std::unexpected(last_os_error());
    for (const auto& part : relative) {
        const std::string name = part.native();
        // A trailing slash gives an empty last component: "a/b/" is walked as "a", "b" and "".
        if (name.empty()) continue;
        // Refusing ".." and "/" keeps the walk below base.
        if (name == "." || name == ".." || name == "/")
            return std::unexpected(std::make_error_code(std::errc::invalid_argument));
        // EEXIST is no failure here, even if the name belongs to a plain file: the open below
        // accepts folders only.
        if (create && ::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
            return std::unexpected(last_os_error());
        FileHandle next(
            ::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            // A link where a folder should be is refused like any other non-folder.
            if (errno == ELOOP) return std::unexpected(std::make_error_code(std::errc::not_a_directory));
            return std::unexpected(last_os_error());
        }
        current = std::move(next);
    }
    return current;
}

std::optional<std::string> real_path_of(const FileHandle& handle) {
    const std::string link = "/proc/self/fd/" + std::to_string(handle.get());
    std::string target(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
        if (n < 0) return std::nullopt;
        // readlink cuts a long target without an error, so a completely filled buffer may hold
        // only part of it. A result of 4096 bytes in the first buffer is read again with 8192.
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

std::filesystem::path resolved_path(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
    if (error) absolute = path.lexically_normal();
    std::filesystem::path existing = absolute;
    std::filesystem::path rest;
    for (;;) {
        // realpath needs the whole path to exist, so missing tail parts are moved into rest until
        // it succeeds. If /a/link points to /b and x is missing, /a/link/x/y.ttf fails twice, rest
        // becomes x/y.ttf, and the result is /b/x/y.ttf.
        const std::unique_ptr<char, decltype(&std::free)> real(::realpath(existing.c_str(), nullptr),
                                                               &std::free);
        if (real) return (std::filesystem::path(real.get()) / rest).lexically_normal();
        // Nothing is left to strip, which ends the loop even when the root itself cannot be
        // resolved.
        if (!existing.has_relative_path()) return absolute;
        rest = rest.empty() ? existing.filename() : existing.filename() / rest;
        existing = existing.parent_path();
    }
}

}  // namespace kernwell
