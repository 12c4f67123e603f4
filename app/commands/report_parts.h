#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/records.h"

namespace kernwell {

// A scan report cut into pieces that the page can fetch and parse between frames: the report with an empty
// "fonts" array, then the fonts in consecutive slices, each a JSON array. In the summary, a member of
// "duplicate_groups" or "corrupted_fonts" that is the same record as fonts[i] is written as the number i. The
// slices' items, in order, as the summary's "fonts", with each number replaced by that font, give exactly
// encode(report).
// The fonts are kept as records and a slice is encoded when it is asked for: holding the records and their
// whole text at once would double what a large report costs the program.
struct ReportParts {
    std::string summary;
    std::vector<FontRecord> fonts;
    std::size_t fonts_per_slice = 1;

    std::size_t slice_count() const;
    // Slice k (below slice_count()) as a JSON array; safe to call from several threads at once.
    std::string font_slice(std::size_t k) const;
};

inline constexpr std::size_t default_fonts_per_slice = 2000;

// Encodes the summary; the report is consumed, its fonts moved into the parts.
ReportParts split_report(ScanReport report, std::size_t fonts_per_slice = default_fonts_per_slice);

// The small answer the page receives in place of the whole report: {report_id, fonts, slices}.
std::string report_handle_json(unsigned long long report_id, const ReportParts& parts);

}  // namespace kernwell
