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
struct ReportParts {
    std::string summary;
    std::vector<std::string> font_slices;
    std::size_t fonts_per_slice = 0;
    std::vector<std::string> paths;  // fonts[i].path, the file a preview of font i reads
};

inline constexpr std::size_t default_fonts_per_slice = 2000;

// Encodes the slices on all cores; the report is consumed so that its records are freed as soon as possible.
ReportParts split_report(ScanReport report, std::size_t fonts_per_slice = default_fonts_per_slice);

// The small answer the page receives in place of the whole report: {report_id, fonts, slices}.
std::string report_handle_json(unsigned long long report_id, const ReportParts& parts);

}  // namespace kernwell
