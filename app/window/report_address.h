#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace kernwell {

// The page's addresses for the report the window delivered last, under kernwell://app/:
//   /report/{id}/summary      the report without its fonts
//   /report/{id}/fonts/{k}    slice k of the fonts, a JSON array
//   /preview/{id}/{i}         the bytes of the font file of fonts[i]
struct ReportAddress {
    enum class Kind { Summary, FontSlice, Preview };
    Kind kind = Kind::Summary;
    unsigned long long report_id = 0;
    std::size_t index = 0;  // the slice or the font
};

// The address a page path names; nothing for any other path (also for numbers with signs, leading zeros or
// too many digits).
std::optional<ReportAddress> report_address(std::string_view path);

}  // namespace kernwell
