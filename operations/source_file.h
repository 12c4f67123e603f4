#pragma once

#include <sys/stat.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/file_handle.h"

// A file about to be copied or moved, held open: its folder, its name in that folder and the status it had
// when opened. The copy reads this descriptor, protection is decided on it, and the delete acts on the same
// folder descriptor, so a folder or file swapped in the meantime is never deleted in its place.
namespace kernwell {

class SourceFile {
  public:
    // Opens a regular file (a link to one is followed); a folder, a FIFO or a device is refused without
    // blocking.
    static std::expected<SourceFile, std::error_code> open(const std::filesystem::path& path);
    // Opens name inside an open folder; a link there is refused.
    static std::expected<SourceFile, std::error_code> open_at(FileHandle folder, const std::string& name);

    const FileHandle& file() const { return file_; }
    const struct stat& status() const { return status_; }
    // Where the file that was opened really lies (a link resolved), or nothing when the kernel cannot say.
    std::optional<std::string> real_path() const;
    // True while the path still names the file that was opened and read: same device, inode, size and
    // modification time, and not a link.
    bool unchanged() const;
    // Deletes the path when it is unchanged: false when it had changed and was kept, an error when the
    // delete failed.
    std::expected<bool, std::error_code> remove_if_unchanged() const;

  private:
    SourceFile(FileHandle folder, std::string name, FileHandle file, const struct stat& status)
        : folder_(std::move(folder)), name_(std::move(name)), file_(std::move(file)), status_(status) {}

    FileHandle folder_;
    std::string name_;
    FileHandle file_;
    struct stat status_;
};

// Identity of a file as the same-file check compares it.
bool same_file_state(const struct stat& a, const struct stat& b);

}  // namespace kernwell

namespace kernwell {

// True when both open regular files hold the same bytes.
bool same_content(const FileHandle& a, const FileHandle& b);

}  // namespace kernwell
