#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

#include "core/file_handle.h"

// One operation or undo at a time across every Kernwell process of the user: an exclusive lock on a file in
// the snapshot folder, held for the whole operation and released by the kernel when its process ends.
namespace kernwell {

class OperationLock {
  public:
    // Takes the lock without waiting: errc::resource_unavailable_try_again while another operation holds it,
    // another error when the lock file cannot be opened. The folder must exist.
    static std::expected<OperationLock, std::error_code> take(const std::filesystem::path& snapshot_folder);

  private:
    explicit OperationLock(FileHandle file) : file_(std::move(file)) {}
    FileHandle file_;
};

// The lock file's name; like every name in the folder that is not a snapshot, it does not end in ".json".
inline constexpr const char* kLockFileName = ".kernwell-operation.lock";

// The text that refuses an operation while another one runs.
inline constexpr const char* kBusyText =
    "Another Kernwell operation or undo is still running. Try again when it has finished.";

}  // namespace kernwell
