#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kernwell {

// The text after the last dot of a file name; none when there is no dot or the only dot is the first
// character.
std::optional<std::string_view> file_extension(std::string_view file_name);

// The file name without its last extension.
std::string_view file_stem(std::string_view file_name);

// True exactly for "ttf", "otf", "ttc" and "otc"; the caller lower-cases first.
bool is_font_extension(std::string_view lowered_extension);

}  // namespace kernwell
