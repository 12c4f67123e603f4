/*
 * Copies a source's bytes and attributes into a temporary file inside the target folder and gives
 * that file its real name only afterwards. UnnamedCopy::fill opens and fills the temporary,
 * link_as names it, and the destructor unlinks a hidden temporary that was never placed. Whether
 * temporary_name_ is empty decides the route: link through the descriptor, or work on the hidden
 * name. System call failures come back as error codes built from errno.
 */
#include "operations/file_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <random>
#include <set>

#include <fmt/core.h>

#include "core/durable_io.h"
#include "operations/folder_handle.h"
#include "operations/placement.h"

namespace kernwell {
namespace {

// File systems without O_TMPFILE get a hidden name that no font has; it is removed on every failure.
std::expected<std::pair<FileHandle, std::string>, std::error_code> open_temporary(int folder) {
    FileHandle file(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (file.valid()) return std::pair{std::move(file), std::string()};
    // These three codes can mean that O_TMPFILE is not supported here, so the hidden name is
    // tried. Another code, such as EACCES or ENOSPC, would hit the named file as well and is
    // returned at once.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return std::unexpected(last_os_error());
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = fmt::format(".kernwell-partial-{:08x}{:08x}", random(), random());
        // O_EXCL makes a name collision fail with EEXIST instead of opening someone else's file;
        // only that error is worth another random name.
        FileHandle named(::openat(folder, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600));
        if (named.valid()) return std::pair{std::move(named), std::move(name)};
        if (errno != EEXIST) return std::unexpected(last_os_error());
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

// Attributes go last, because writing content after them would set a new modification time.
std::expected<void, std::error_code> fill_from(int source, int target, const struct stat& status) {
    if (auto copied = copy_content(source, target); !copied) return copied;
    if (auto error = copy_attributes(target, status)) return std::unexpected(error);
    return {};
}

}  // namespace

std::expected<void, std::error_code> copy_content(int from, int to) {
    off_t in = 0;
    off_t out = 0;
    for (;;) {
        // The kernel advances both offsets by the bytes it copied, so the loop needs no
        // bookkeeping, and zero means the end of the source.
        const ssize_t n = durable_io().copy_file_range(from, &in, to, &out, 1 << 30);
        if (n == 0) return {};
        if (n > 0) continue;
        if (errno == EINTR) continue;
        // The pair of files cannot be copied in the kernel. The offsets keep their values, so if 1
        // GiB was already copied, the buffered loop below carries on from there instead of
        // starting again.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM)
            break;
        return std::unexpected(last_os_error());
    }
    std::array<char, 1 << 16> buffer;
    for (;;) {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), in);
        if (n == 0) return {};
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error());
        }
        in += n;
        // pwrite may take fewer bytes than asked: with n = 65536 and a first write of 40000, the
        // next round sends the remaining 25536 from buffer offset 40000.
        for (ssize_t written = 0; written < n;) {
            const ssize_t w =
                durable_io().pwrite(to, buffer.data() + written, static_cast<size_t>(n - written), out);
            if (w < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(last_os_error());
            }
            written += w;
            out += w;
        }
    }
}

std::expected<UnnamedCopy, std::error_code> UnnamedCopy::fill(const FileHandle& source,
                                                              const struct stat& status,
                                                              const FileHandle& folder) {
    auto temporary = open_temporary(folder.get());
    if (!temporary) return std::unexpected(temporary.error());
    // Ownership passes to the copy before filling starts, so when fill_from fails the destructor
    // removes the hidden file on the way out.
    UnnamedCopy copy(std::move(temporary->first), folder.get(), std::move(temporary->second));
    if (auto filled = fill_from(source.get(), copy.file_.get(), status); !filled)
        return std::unexpected(filled.error());
    return copy;
}

UnnamedCopy::UnnamedCopy(UnnamedCopy&& other) noexcept
    : file_(std::move(other.file_)),
      folder_(other.folder_),
      temporary_name_(std::move(other.temporary_name_)),
      linked_(other.linked_),
      links_ok_(other.links_ok_) {
    // A moved-from string has an unspecified value, so it is cleared by hand. Together with
    // linked_ = true this keeps the old object's destructor from unlinking the file that the new
    // object now owns.
    other.temporary_name_.clear();
    other.linked_ = true;
}

UnnamedCopy::~UnnamedCopy() {
    if (!linked_ && !temporary_name_.empty()) durable_io().unlinkat(folder_, temporary_name_.c_str(), 0);
}

std::expected<void, std::error_code> UnnamedCopy::link_as(const std::string& name) {
    std::error_code error;
    if (temporary_name_.empty()) {
        // An unnamed file can be linked only through its descriptor: AT_SYMLINK_FOLLOW makes
        // linkat follow the /proc entry to the open file. linkat fails with EEXIST on a taken
        // name, so nothing is replaced.
        const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
        if (durable_io().linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
            error = last_os_error();
    } else {
        error = place_named_temporary(name);
    }
    if (error) return std::unexpected(error);
    linked_ = true;
    return {};
}

// A hard link where the file system has them, else a non-replacing rename, else an exclusive claim of the
// name that the temporary file is then renamed onto.
std::error_code UnnamedCopy::place_named_temporary(const std::string& name) {
    if (links_ok_) {
        if (durable_io().linkat(folder_, temporary_name_.c_str(), folder_, name.c_str(), 0) == 0) {
            durable_io().unlinkat(folder_, temporary_name_.c_str(), 0);
            temporary_name_.clear();
            return {};
        }
        const std::error_code error = last_os_error();
        if (!links_unsupported(error)) return error;
        // Remembered for the life of the copy, so a later link_as under another name goes straight
        // to the rename.
        links_ok_ = false;
    }
    std::error_code error = rename_without_replacing(folder_, temporary_name_, name);
    if (error && rename_noreplace_unsupported(error))
        error = claim_then_rename(folder_, temporary_name_, name);
    // After a failure the hidden name is kept, so that link_as can be tried with another name or
    // the destructor can remove the file.
    if (!error) temporary_name_.clear();
    return error;
}

std::expected<void, std::error_code> UnnamedCopy::flush() const {
    if (durable_io().fdatasync(file_.get()) != 0) return std::unexpected(last_os_error());
    return {};
}

std::error_code sync_file_systems(const std::vector<int>& descriptors) {
    std::set<dev_t> synced;
    for (const int fd : descriptors) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return last_os_error();
        // insert reports true only for a device number not seen before: descriptors on devices 5,
        // 5 and 7 lead to two syncfs calls. The first failure ends the loop and leaves later file
        // systems unflushed.
        if (synced.insert(st.st_dev).second && durable_io().syncfs(fd) != 0) return last_os_error();
    }
    return {};
}

}  // namespace kernwell
