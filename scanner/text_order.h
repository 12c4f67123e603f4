#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <tuple>
#include <vector>

namespace kernwell {

namespace detail {

// One position's text seen eight bytes at a time from a depth on.
struct TextOrderEntry {
    std::uint64_t word = 0;  // the eight bytes from the depth, big-endian, zero-filled past the end
    std::uint32_t position = 0;
    std::uint8_t left = 0;  // bytes from the depth to the end, at most 8 (8: the text may go on)

    friend bool operator<(const TextOrderEntry& a, const TextOrderEntry& b) {
        return std::tie(a.word, a.left, a.position) < std::tie(b.word, b.left, b.position);
    }
    bool same_bytes(const TextOrderEntry& other) const { return word == other.word && left == other.left; }
};

inline void load_word(TextOrderEntry& entry, std::string_view text, std::size_t depth) {
    const std::size_t left = text.size() > depth ? text.size() - depth : 0;
    std::uint64_t word = 0;
    if (left >= 8) {
        std::memcpy(&word, text.data() + depth, 8);
        if constexpr (std::endian::native == std::endian::little) word = std::byteswap(word);
    } else {
        for (std::size_t i = 0; i < 8; ++i)
            word = word << 8 | (i < left ? static_cast<unsigned char>(text[depth + i]) : 0u);
    }
    entry.word = word;
    entry.left = static_cast<std::uint8_t>(std::min<std::size_t>(left, 8));
}

// Two texts whose words differ are ordered by them; equal words with fewer bytes left mean a proper prefix.
// Only runs that agree on all eight bytes, with the texts going on, look at the next eight, so each text is
// read about once per level instead of once per comparison.
template <typename Texts>
void order_run(std::vector<TextOrderEntry>& entries, std::size_t begin, std::size_t end, std::size_t key,
               std::size_t depth, std::size_t keys, const Texts& texts) {
    for (std::size_t i = begin; i < end; ++i) load_word(entries[i], texts(key, entries[i].position), depth);
    std::sort(entries.begin() + static_cast<std::ptrdiff_t>(begin),
              entries.begin() + static_cast<std::ptrdiff_t>(end));
    for (std::size_t start = begin; start < end;) {
        std::size_t stop = start + 1;
        while (stop < end && entries[stop].same_bytes(entries[start])) ++stop;
        if (stop - start > 1) {
            if (entries[start].left == 8) {
                order_run(entries, start, stop, key, depth + 8, keys, texts);
            } else if (key + 1 < keys) {
                order_run(entries, start, stop, key + 1, 0, keys, texts);
            }
        }
        start = stop;
    }
}

}  // namespace detail

// Puts positions in the order of their texts: texts(0, position) first, then texts(1, position) among equal
// ones, and so on for `keys` texts, each compared byte by byte (a proper prefix first); positions whose texts
// are all equal stay in ascending order of position.
template <typename Texts>
void order_by_texts(std::span<std::uint32_t> positions, std::size_t keys, const Texts& texts) {
    if (positions.size() < 2 || keys == 0) return;
    std::vector<detail::TextOrderEntry> entries(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) entries[i].position = positions[i];
    detail::order_run(entries, 0, entries.size(), 0, 0, keys, texts);
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = entries[i].position;
}

}  // namespace kernwell
