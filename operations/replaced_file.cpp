/*
 * Replaces, creates, removes and reads small files by name inside a folder held open as a
 * descriptor, so the folder's own path is not looked up again. New content goes into a freshly
 * created file and is flushed; a replacement is then renamed over its target, and the folder is
 * flushed last so that the name lasts too. Failures come back as error codes, and a failed write
 * unlinks its own file. A replacement cut short by a crash leaves a prefixed file, which the last
 * function clears away.
 */
#include "operations/replaced_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <random>
#include <vector>

#include <fmt/core.h>

#include "core/durable_io.h"
#include "core/durable_steps.h"
#include "core/folder_listing.h"

namespace kernwell {
namespace {

// The default argument reads errno at the call, so call this before anything else can overwrite
// errno.
std::error_code os_error(int error = errno) { return {error, std::generic_category()}; }

// The content written whole and flushed, through the durability table like every other durable write.
std::expected<void, std::error_code> write_everything(int fd, std::string_view content) {
    if (auto written = write_all(fd, content); !written) return written;
    if (durable_io().fsync(fd) != 0) return std::unexpected(os_error());
    return {};
}

std::expected<void, std::error_code> flush_folder(const FileHandle& folder) {
    // The qualified name is needed: a plain flush_folder would find this wrapper first.
    if (auto error = kernwell::flush_folder(folder.get())) return std::unexpected(error);
    return {};
}

// A new file under a name no other file has, opened for writing.
std::expected<std::pair<FileHandle, std::string>, std::error_code> create_exclusive(
    const FileHandle& folder, const std::function<std::string(unsigned)>& name_for) {
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        std::string name = name_for(attempt);
        // O_EXCL makes checking and creating one step, so two processes cannot both take the same
        // name.
        const int fd =
            ::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) return std::pair{FileHandle(fd), std::move(name)};
        // Only a taken name is worth another attempt; other errors end the search at once.
        if (errno != EEXIST) return std::unexpected(os_error());
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

}  // namespace

std::expected<void, std::error_code> replace_file(const FileHandle& folder, const std::string& name,
                                                  std::string_view content) {
    std::random_device random;
    // Ignores the attempt number and draws two new values each time: 0x1a and 0x2b give the prefix
    // followed by 0000001a0000002b.
    auto created = create_exclusive(folder, [&](unsigned) {
        return fmt::format("{}{:08x}{:08x}", kReplacingPrefix, random(), random());
    });
    if (!created) return std::unexpected(created.error());
    auto& [file, temporary] = *created;
    auto written = write_everything(file.get(), content);
    // Renaming only after the flush means the name leads to either the whole old content or the
    // whole new content, even after a crash.
    if (written &&
        durable_io().renameat2(folder.get(), temporary.c_str(), folder.get(), name.c_str(), 0) != 0)
        written = std::unexpected(os_error());
    if (!written) {
        durable_io().unlinkat(folder.get(), temporary.c_str(), 0);
        return written;
    }
    // An error from here comes after the rename: the new content is already in place, but may not
    // outlast a power loss.
    return flush_folder(folder);
}

std::expected<std::string, std::error_code> write_new_file(const FileHandle& folder, const std::string& stem,
                                                           const std::string& suffix,
                                                           std::string_view content) {
    // Numbers start at 1: stem "a" with suffix ".txt" tries a-1.txt, then a-2.txt, up to
    // a-1000.txt.
    auto created =
        create_exclusive(folder, [&](unsigned n) { return fmt::format("{}-{}{}", stem, n + 1, suffix); });
    if (!created) return std::unexpected(created.error());
    auto& [file, name] = *created;
    if (auto written = write_everything(file.get(), content); !written) {
        durable_io().unlinkat(folder.get(), name.c_str(), 0);
        return std::unexpected(written.error());
    }
    if (auto flushed = flush_folder(folder); !flushed) return std::unexpected(flushed.error());
    return name;
}

std::expected<void, std::error_code> remove_file(const FileHandle& folder, const std::string& name) {
    if (durable_io().unlinkat(folder.get(), name.c_str(), 0) != 0) {
        // A file that is already gone counts as removed.
        if (errno == ENOENT) return {};
        return std::unexpected(os_error());
    }
    return flush_folder(folder);
}

std::expected<std::optional<std::string>, std::error_code> read_small_file(const FileHandle& folder,
                                                                           const std::string& name,
                                                                           std::size_t max_bytes) {
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOFOLLOW refuses a
    // link as the last component.
    const int fd =
        ::openat(folder.get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) {
        // An empty optional means no such file; an empty file gives an empty string instead.
        if (errno == ENOENT) return std::optional<std::string>();
        return std::unexpected(os_error());
    }
    FileHandle file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(os_error());
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::not_supported));
    if (static_cast<std::size_t>(st.st_size) > max_bytes)
        return std::unexpected(std::make_error_code(std::errc::file_too_large));
    // Room for the size the file has now and one byte more, which shows a file that grew past it.
    std::string content(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t filled = 0;
    while (filled < content.size()) {
        const ssize_t n = ::read(fd, content.data() + filled, content.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(os_error());
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    // With a size of 10 the buffer holds 11: reading 11 bytes means the file grew and the caller
    // may retry, while reading 8 returns those 8.
    if (filled > static_cast<std::size_t>(st.st_size))
        return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
    content.resize(filled);
    return std::optional<std::string>(std::move(content));
}

void remove_unfinished_replacements(const FileHandle& folder) {
    // Opening "." anew gives the listing its own read position, which a duplicated descriptor
    // would share with the folder.
    FileHandle listed(::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const FolderListing dir = open_listing(listed);
    if (!dir) return;
    // Names are copied first, because readdir may reuse its entry and deleting during a listing
    // can disturb it.
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(dir.get()))
        if (std::string_view(entry->d_name).starts_with(kReplacingPrefix))
            leftovers.emplace_back(entry->d_name);
    // Matches by prefix alone, so run it only while no replacement is under way in this folder. A
    // failed delete is passed over.
    for (const auto& name : leftovers) durable_io().unlinkat(folder.get(), name.c_str(), 0);
    if (!leftovers.empty()) kernwell::flush_folder(folder.get());
}

}  // namespace kernwell
