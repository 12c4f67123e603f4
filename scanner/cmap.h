#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "scanner/sfnt_cursor.h"

namespace kernwell {

// The Unicode subtables of a font's character map, in table order, and the lookup of a character's glyph.
class CharacterMap {
  public:
    // The map when the cmap header and all its encoding records can be read, even with zero subtables.
    static std::optional<CharacterMap> open(SfntCursor table);

    // The glyph of the first Unicode subtable that has an entry for the character; 0 when none has.
    std::uint32_t glyph_for(char32_t c) const;

    // False only when no Unicode subtable can have an entry for any character from first to last: a cheap
    // test that spares probing every character of a script the font plainly lacks.
    bool may_map_any(char32_t first, char32_t last) const;

    std::size_t unicode_subtable_count() const { return subtables_.size(); }

  private:
    struct Subtable {
        std::uint16_t format = 0;
        // To the end of the cmap table: the 16-bit length of a large format 4 subtable overflows.
        SfntCursor data;
    };

    std::vector<Subtable> subtables_;
};

}  // namespace kernwell
