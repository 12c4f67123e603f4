#pragma once

#include <cstdint>
#include <optional>

#include "scanner/glyph_set.h"
#include "scanner/sfnt_cursor.h"
#include "scanner/table_fault.h"

namespace kernwell {

// Every subtable the cmap lists, on every platform, lies inside the table with the arrays its format
// declares, its ranges are in order, and every glyph it maps to lies below the glyph count. The glyphs it
// maps are added to mapped.
std::optional<TableFault> character_map_fault(const SfntCursor& cmap, std::uint16_t glyph_count,
                                              GlyphSet& mapped);

}  // namespace kernwell
