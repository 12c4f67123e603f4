#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

// Reading a whole file that outside hands may have put there: never past a limit, never following a link in
// its last component, never waiting on a FIFO or a device.
namespace kernwell {

// Reads fd from its position to the end; errc::file_too_large once more than limit bytes are there.
std::expected<std::string, std::error_code> read_bounded(int fd, std::size_t limit);

// Opens path (a regular file only: errc::is_a_directory for a folder, errc::invalid_argument for anything
// else) and reads it whole as read_bounded does; a size over the limit is refused before reading.
std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path,
                                                              std::size_t limit);

}  // namespace kernwell
