#pragma once

#include <cstdint>
#include <string_view>

namespace kernwell {

// The first eight bytes of a text as one number, big-endian and zero-filled. When two texts' prefixes differ
// they order the texts as a byte-by-byte comparison does (a proper prefix first), so sorts can decide most
// comparisons without reaching the texts' own memory; equal prefixes say nothing.
inline std::uint64_t byte_order_prefix(std::string_view text) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i)
        prefix = prefix << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return prefix;
}

// Byte-by-byte order of two texts that have the given prefixes.
inline bool byte_order_less(std::uint64_t prefix_a, std::string_view a, std::uint64_t prefix_b,
                            std::string_view b) {
    if (prefix_a != prefix_b) return prefix_a < prefix_b;
    return a < b;
}

}  // namespace kernwell
