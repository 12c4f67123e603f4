#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

// The two steps that every durable write is made of, over the durability table: writing a whole text, and
// flushing a folder so that the names in it survive a power cut.
namespace kernwell {

// Writes all of text at the descriptor's position, through short writes and interruptions.
std::expected<void, std::error_code> write_all(int fd, std::string_view text);

// Flushes the folder's entries to disk (fsync of the folder).
std::error_code flush_folder(int folder);
std::error_code flush_folder(const std::filesystem::path& folder);

}  // namespace kernwell
