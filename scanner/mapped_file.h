#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace kernwell {

// An open regular file's bytes mapped read-only, so that a large font is neither copied nor given fresh
// memory to be cleared. A file that shrinks while it is mapped (another process truncates it, or its storage
// fails) would otherwise end the process with SIGBUS: here the pages that can no longer be read read as
// zeros, and changed() tells the reader afterwards that the bytes it saw are not the file's.
class MappedFile {
  public:
    // Maps the first `size` bytes of fd (size > 0). Fails with the system's errno when the file cannot be
    // mapped, or with EBUSY when too many files are mapped at once.
    static std::expected<MappedFile, int> map(int fd, std::size_t size);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&&) = delete;
    MappedFile(const MappedFile&) = delete;
    ~MappedFile();

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    // True when some page could not be read since the file was mapped.
    bool changed() const;

  private:
    MappedFile(const std::uint8_t* data, std::size_t size, std::size_t length, std::size_t guard)
        : data_(data), size_(size), length_(length), guard_(guard) {}

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t length_;  // of the mapping, whole pages
    std::size_t guard_;   // slot of the fault guard; none after a move
};

}  // namespace kernwell
