#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/file_handle.h"

// Small files of Kernwell's own replaced whole, never partly written: the new content fills a temporary file
// in the same folder, is flushed, then renamed over the name, and the folder is flushed.
namespace kernwell {

// Temporary names begin with this; a dot name, so that fontconfig never reads a half-written file.
inline constexpr std::string_view kReplacingPrefix = ".kernwell-replacing-";

// Gives name in folder the content, atomically.
std::expected<void, std::error_code> replace_file(const FileHandle& folder, const std::string& name,
                                                  std::string_view content);

// Creates a new file under a free name "{stem}-N{suffix}" with the content, flushed; gives its name.
std::expected<std::string, std::error_code> write_new_file(const FileHandle& folder, const std::string& stem,
                                                           const std::string& suffix,
                                                           std::string_view content);

// Removes name from folder and flushes the folder; a name already gone is no error.
std::expected<void, std::error_code> remove_file(const FileHandle& folder, const std::string& name);

// The content of a regular file of at most max_bytes, read without following a link in its place; nothing
// when there is no such name.
std::expected<std::optional<std::string>, std::error_code> read_small_file(const FileHandle& folder,
                                                                           const std::string& name,
                                                                           std::size_t max_bytes);

// Removes the temporary files that a rewrite cut short by the end of its process left in folder; only for a
// holder of the operation lock.
void remove_unfinished_replacements(const FileHandle& folder);

}  // namespace kernwell
