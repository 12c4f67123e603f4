#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kernwell {

// A font file's bytes as a preview serves them to the page.
struct PreviewFile {
    std::string bytes;
    std::string_view content_type;
};

// Font files larger than this are not previewed: a preview needs one face, not a whole collection in memory.
inline constexpr std::size_t preview_size_limit = 64 * 1024 * 1024;

// The content type for a font file by its extension ("font/ttf", "font/otf", "font/collection"); nothing for
// names that are not font files.
std::optional<std::string_view> font_content_type(std::string_view path);

// Reads the font file at `path` for a preview: only a regular file (no link is followed, a FIFO never blocks)
// with a font extension and at most `limit` bytes; nothing otherwise.
std::optional<PreviewFile> read_preview_file(const std::string& path, std::size_t limit = preview_size_limit);

}  // namespace kernwell
