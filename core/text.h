#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Text helpers shared by every layer. All texts are UTF-8.
namespace kernwell {

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// A path as text, with invalid UTF-8 replaced.
std::string path_text(const std::filesystem::path& path);

// The bytes when they are valid UTF-8, nothing otherwise.
std::optional<std::string> strict_utf8(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// The text with its control characters written as escapes ("\\n", "\\t", "\\x1B"), so that a file name
// holding them stays on the one line of a note.
std::string escape_controls(std::string_view text);

// Full Unicode lower-casing with the root locale.
std::string unicode_lower(std::string_view text);

// unicode_lower of text appended to out, without a text of its own when text is plain ASCII.
void append_unicode_lower(std::string& out, std::string_view text);

namespace detail {
// unicode_lower in pieces of at most `piece` bytes, cut where no case context spans the cut when the text
// allows it; unicode_lower cuts at ICU's limit. Exposed for tests of the cuts.
std::string unicode_lower_in_pieces(std::string_view text, std::size_t piece);
}  // namespace detail

// The text without Unicode White_Space at either end.
std::string trim_white_space(std::string_view text);
// The same without a copy in the common case: a text that starts and ends with a plain ASCII character other
// than a space is the text itself; any other is trimmed into room.
std::string_view trim_white_space_into(std::string_view text, std::string& room);

bool is_blank(std::string_view text);

}  // namespace kernwell
