#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

#include "core/file_handle.h"

// Copying one file into a name that nobody else holds.
namespace kernwell {

// Opens a regular file for reading; anything else (a folder, a FIFO) is refused without blocking.
std::expected<FileHandle, std::error_code> open_regular_file(const std::filesystem::path& path);

// Creates target exclusively, fills it with the source's content and permission bits, and with flush set
// makes content and folder entry durable. A failure after creating target removes it; errc::file_exists means
// the name was already taken and nothing was created.
std::expected<void, std::error_code> copy_into_new_file(const FileHandle& source,
                                                        const std::filesystem::path& target, bool flush);

}  // namespace kernwell
