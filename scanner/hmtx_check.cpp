#include "scanner/hmtx_check.h"

#include <algorithm>

#include <fmt/core.h>

namespace kernwell {

std::optional<TableFault> horizontal_metrics_fault(const SfntCursor& hhea, const SfntCursor& hmtx,
                                                   std::uint16_t glyph_count) {
    const auto metrics = hhea.u16(34);
    if (!metrics) return TableFault{"hhea", "it runs past its end"};
    if (*metrics == 0) return TableFault{"hhea", "it counts no horizontal metrics"};
    // More full metrics than glyphs only leaves some unused. The last glyph's side bearing may be missing,
    // as the glyph itself may be (Debian's mona font counts one glyph more than it has).
    const std::uint32_t full = std::min<std::uint32_t>(*metrics, glyph_count);
    const std::uint64_t needed = 4ull * full + 2ull * (glyph_count - full);
    if (hmtx.size() >= needed || (full < glyph_count && hmtx.size() + 2 >= needed)) return std::nullopt;
    return TableFault{"hmtx", fmt::format("{} bytes, where {} glyphs with {} full metrics need {}",
                                          hmtx.size(), glyph_count, *metrics, needed)};
}

}  // namespace kernwell
