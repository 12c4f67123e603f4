/*
 * Splits a file name at its last dot and recognises font extensions by exact, case-sensitive
 * comparison.
 */
#include "scanner/file_facts.h"

namespace kernwell {

std::optional<std::string_view> file_extension(std::string_view file_name) {
    if (file_name == "..") return std::nullopt;
    const auto dot = file_name.rfind('.');
    // ".ttf" has no extension, while "a." has one that is present but empty.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return file_name.substr(dot + 1);
}

std::string_view file_stem(std::string_view file_name) {
    if (file_name == "..") return file_name;
    const auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return file_name;
    return file_name.substr(0, dot);
}

bool is_font_extension(std::string_view e) { return e == "ttf" || e == "otf" || e == "ttc" || e == "otc"; }

}  // namespace kernwell
