#pragma once

#include <cstdint>
#include <optional>

#include "scanner/glyph_set.h"
#include "scanner/sfnt_cursor.h"
#include "scanner/table_fault.h"

namespace kernwell {

// loca agrees with maxp's glyph count and head's offset format, and its offsets rise and stay inside glyf.
std::optional<TableFault> loca_fault(const SfntCursor& loca, const SfntCursor& glyf,
                                     std::uint16_t glyph_count, bool long_offsets);

// The outline of glyph 0 and of every glyph in mapped (contour ends, instructions, flags, coordinates,
// components) fits in its own range, as loca gives it.
std::optional<TableFault> glyph_outline_fault(const SfntCursor& loca, const SfntCursor& glyf,
                                              std::uint16_t glyph_count, bool long_offsets,
                                              const GlyphSet& mapped);

}  // namespace kernwell
