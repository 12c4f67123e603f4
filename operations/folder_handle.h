#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/file_handle.h"

// Folders reached through descriptors: once a folder is open, renaming or replacing its path by a link cannot
// redirect what is written into it or deleted from it.
namespace kernwell {

std::error_code last_os_error();

// Opens a folder (links in the path followed) for use as the base of *at calls and for flushing.
std::expected<FileHandle, std::error_code> open_folder(const std::filesystem::path& path);

// Opens base/relative, creating missing folders; no component of relative may be a link, ".." or ".".
std::expected<FileHandle, std::error_code> open_subfolders(const FileHandle& base,
                                                           const std::filesystem::path& relative,
                                                           bool create);

// Where an open file or folder really is, as the kernel names it.
std::optional<std::string> real_path_of(const FileHandle& handle);

// The path made absolute and free of ".", ".." and links as far as it exists; the part that does not exist
// yet is appended as written (lexically normalised).
std::filesystem::path resolved_path(const std::filesystem::path& path);

}  // namespace kernwell
