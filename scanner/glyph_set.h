#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace kernwell {

// A set of glyph ids of one font, as bits over the 65536 ids a font can have; only the words below the
// font's glyph count are ever cleared or touched, so a small font pays for a few words.
class GlyphSet {
  public:
    explicit GlyphSet(std::uint32_t glyph_count) : count_(std::min<std::uint32_t>(glyph_count, 65536)) {
        std::fill_n(words_.begin(), (count_ + 63) / 64, 0);
    }
    GlyphSet(const GlyphSet&) = delete;
    GlyphSet& operator=(const GlyphSet&) = delete;

    // Ids at or beyond the glyph count are left out.
    void add(std::uint32_t glyph) {
        if (glyph < count_) words_[glyph / 64] |= std::uint64_t{1} << (glyph % 64);
    }

    void add_range(std::uint32_t first, std::uint32_t last) {
        last = std::min(last, count_ - 1);
        for (std::uint32_t glyph = first; glyph <= last && count_ > 0;) {
            if (glyph % 64 == 0 && last - glyph >= 63) {
                words_[glyph / 64] = ~std::uint64_t{0};
                glyph += 64;
            } else {
                add(glyph++);
            }
        }
    }

    bool contains(std::uint32_t glyph) const {
        return glyph < count_ && (words_[glyph / 64] >> (glyph % 64) & 1);
    }

  private:
    std::uint32_t count_;
    std::array<std::uint64_t, 1024> words_;
};

}  // namespace kernwell
