#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/records.h"

namespace kernwell {

// Memory for file contents that one thread reuses from file to file, so the pages of a large read are
// faulted in once instead of for every file.
class ReadBuffer {
  public:
    ReadBuffer() = default;
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;
    ~ReadBuffer() { release(); }

    // At least bytes of room, keeping the first keep bytes; null with errno set when the memory cannot be
    // had.
    std::uint8_t* room(std::size_t bytes, std::size_t keep);

    // Gives the memory back when it has grown past keep_bytes, so one large file is not held for the next.
    void shrink_to(std::size_t keep_bytes);

  private:
    void release();

    std::uint8_t* data_ = nullptr;
    std::size_t capacity_ = 0;
};

// The most bytes a font can span: its table offsets and lengths are 32-bit.
inline constexpr std::uint64_t largest_font_bytes = std::uint64_t{1} << 32;

// One complete record for one file; every problem with the file becomes a corrupted record.
FontRecord inspect_font(const std::filesystem::path& path);
FontRecord inspect_font(const std::filesystem::path& path, ReadBuffer& buffer);

// The corrupted record of a file that could not be read, with the reason "Unreadable file: {why}".
FontRecord unreadable_font(const std::filesystem::path& path, std::string_view why);

// Everything after the read for bytes already read from path: the record's file facts are kept as given.
void inspect_content(FontRecord& record, const std::filesystem::path& path,
                     std::span<const std::uint8_t> bytes);

}  // namespace kernwell
