#pragma once

#include <sys/stat.h>

#include <expected>
#include <string>
#include <system_error>
#include <vector>

#include "core/file_handle.h"

// Copies that never appear half-written under a real name: the content is filled into a file without a name
// in the target folder, and only a complete copy is linked in, never over an existing file. On file systems
// without hard links or RENAME_NOREPLACE (FAT, exFAT) the last resort is an exclusive create under the real
// name, filled and flushed before link_as returns: a crash during that fill leaves a short file there.
namespace kernwell {

class UnnamedCopy {
  public:
    // Fills a new file in folder with the source's content, its 0777 permission bits (set-user-ID and the
    // like are dropped) and its access and modification times as status gives them. folder must stay open
    // while the copy lives.
    static std::expected<UnnamedCopy, std::error_code> fill(const FileHandle& source,
                                                            const struct stat& status,
                                                            const FileHandle& folder);

    UnnamedCopy(UnnamedCopy&&) noexcept;
    UnnamedCopy& operator=(UnnamedCopy&&) = delete;
    UnnamedCopy(const UnnamedCopy&) = delete;
    UnnamedCopy& operator=(const UnnamedCopy&) = delete;
    // A copy never linked in leaves nothing behind.
    ~UnnamedCopy();

    // Gives the copy its name in the folder; errc::file_exists when the name is taken (nothing changed).
    // Where the name had to be claimed first, file() is closed afterwards, named or not.
    std::expected<void, std::error_code> link_as(const std::string& name);
    // Makes the content durable (the name's folder entry is flushed by the caller).
    std::expected<void, std::error_code> flush() const;
    const FileHandle& file() const { return file_; }

  private:
    UnnamedCopy(FileHandle file, int folder, std::string temporary_name)
        : file_(std::move(file)), folder_(folder), temporary_name_(std::move(temporary_name)) {}

    std::error_code place_named_temporary(const std::string& name);

    FileHandle file_;
    int folder_;
    std::string temporary_name_;  // empty for a true unnamed file
    bool linked_ = false;
    bool links_ok_ = true;  // false once the folder's file system refused a hard link
};

// Copies the content of one descriptor to another from offset 0, in the kernel where it can.
std::expected<void, std::error_code> copy_content(int from, int to);

// Flushes each file system that one of the descriptors lies on, once (syncfs): a batch of copies costs one
// flush instead of one per file.
std::error_code sync_file_systems(const std::vector<int>& descriptors);

}  // namespace kernwell
