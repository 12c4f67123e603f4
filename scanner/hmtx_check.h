#pragma once

#include <cstdint>
#include <optional>

#include "scanner/sfnt_cursor.h"
#include "scanner/table_fault.h"

namespace kernwell {

// hhea's count of full metrics agrees with the glyph count and with hmtx: a full metric for each of the
// first numberOfHMetrics glyphs, and a side bearing for each glyph after them.
std::optional<TableFault> horizontal_metrics_fault(const SfntCursor& hhea, const SfntCursor& hmtx,
                                                   std::uint16_t glyph_count);

}  // namespace kernwell
