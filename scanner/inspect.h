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

    // At least bytes of room, keeping the first keep bytes.
    std::uint8_t* room(std::size_t bytes, std::size_t keep);

private:
    void release();

    std::uint8_t* data_ = nullptr;
    std::size_t capacity_ = 0;
};

// One complete record for one file; every problem with the file becomes a corrupted record.
FontRecord inspect_font(const std::filesystem::path& path);
FontRecord inspect_font(const std::filesystem::path& path, ReadBuffer& buffer);

// Everything after the read for bytes already read from path: the record's file facts are kept as given.
void inspect_content(FontRecord& record, const std::filesystem::path& path,
                     std::span<const std::uint8_t> bytes);

}  // namespace kernwell
