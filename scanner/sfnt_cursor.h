#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace kernwell {

// A table tag as the big-endian number a table record holds.
constexpr std::uint32_t sfnt_tag(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

// A read-only view of font bytes whose every read is checked against the end of its slice.
class SfntCursor {
  public:
    SfntCursor() = default;
    explicit SfntCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

    // True when [offset, offset + length) lies inside the slice.
    bool holds(std::uint64_t offset, std::uint64_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }

    std::optional<std::uint8_t> u8(std::uint64_t offset) const {
        if (!holds(offset, 1)) return std::nullopt;
        return bytes_[offset];
    }

    std::optional<std::uint16_t> u16(std::uint64_t offset) const {
        if (!holds(offset, 2)) return std::nullopt;
        return static_cast<std::uint16_t>(bytes_[offset] << 8 | bytes_[offset + 1]);
    }

    std::optional<std::int16_t> i16(std::uint64_t offset) const {
        const auto value = u16(offset);
        if (!value) return std::nullopt;
        return static_cast<std::int16_t>(*value);
    }

    std::optional<std::uint32_t> u32(std::uint64_t offset) const {
        if (!holds(offset, 4)) return std::nullopt;
        return static_cast<std::uint32_t>(bytes_[offset]) << 24 |
               static_cast<std::uint32_t>(bytes_[offset + 1]) << 16 |
               static_cast<std::uint32_t>(bytes_[offset + 2]) << 8 |
               static_cast<std::uint32_t>(bytes_[offset + 3]);
    }

    std::optional<std::uint64_t> u64(std::uint64_t offset) const {
        if (!holds(offset, 8)) return std::nullopt;
        std::uint64_t value = 0;
        std::memcpy(&value, bytes_.data() + offset, 8);  // one load: the glyph walk reads flags 8 at a time
        if constexpr (std::endian::native == std::endian::little) value = std::byteswap(value);
        return value;
    }

    // The sub-slice [offset, offset + length), when it lies inside this one.
    std::optional<SfntCursor> slice(std::uint64_t offset, std::uint64_t length) const {
        if (!holds(offset, length)) return std::nullopt;
        return SfntCursor(bytes_.subspan(offset, length));
    }

    // Everything from offset to the end, when offset lies inside the slice or at its end.
    std::optional<SfntCursor> tail(std::uint64_t offset) const {
        if (offset > bytes_.size()) return std::nullopt;
        return SfntCursor(bytes_.subspan(offset));
    }

  private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace kernwell
